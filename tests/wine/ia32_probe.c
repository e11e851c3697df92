/* Ends with 0 when this Linux kernel runs 32-bit x86 code inside a 64-bit
 * process, as Wine's WoW64 mode does: the 32-bit system call gate (int 0x80,
 * which Wine uses to set up a 32-bit thread's segment) and a far jump into
 * the 32-bit code segment and back. A kernel without either ends the probe
 * with a fault. Built and run by wow64-check.sh on the Linux side. */
#define _GNU_SOURCE
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

int main(void) {
  long pid = 20; /* getpid in the 32-bit call table */
  __asm__ volatile("int $0x80" : "+a"(pid) : : "r8", "r9", "r10", "r11", "memory");
  if (pid != getpid()) return 2;

  /* Below 4 GiB, where 32-bit code can run. At +0, 32-bit code:
   * ljmp $0x33, +16 (back to 64-bit mode). At +16, 64-bit code: exit(0). */
  unsigned char* page = mmap(NULL, 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  if (page == MAP_FAILED) return 3;
  const uint32_t back = (uint32_t)(uintptr_t)(page + 16);
  page[0] = 0xEA;
  memcpy(page + 1, &back, 4);
  page[5] = 0x33;
  page[6] = 0x00;
  static const unsigned char exit0[] = {0xB8, 231, 0, 0, 0, /* mov $231, %eax (exit_group) */
                                        0x31, 0xFF,         /* xor %edi, %edi */
                                        0x0F, 0x05};        /* syscall */
  memcpy(page + 16, exit0, sizeof exit0);
  __asm__ volatile("pushq $0x23\n\tpushq %0\n\tlretq" : : "r"((uint64_t)(uintptr_t)page) : "memory");
  return 4; /* not reached */
}
