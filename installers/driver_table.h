// The handset USB drivers that the sequence installs, as four texts whose
// ";"-separated fields line up: driver i takes field i of each. An empty
// alternative display name means the driver has none.
#pragma once

inline constexpr char kDriverFieldSeparator[] = ";";

inline constexpr char kDriverPackageFiles[] =
    "Phone_K_USB_Driver_v3.8.0.msi;Phone_R_USB_Driver_v1.2.0.msi;Phone_Velto_USB_Driver_v1.4.0.msi";
inline constexpr char kDriverDisplayNames[] =
    "Phone K USB Driver;Phone R USB Driver;Phone Velto USB Driver";
inline constexpr char kDriverAlternativeDisplayNames[] = "Factory K USB Driver;;";
inline constexpr char kDriverVersions[] = "3.8.0;1.2.0;1.4.0";
