/* Preloaded (LD_PRELOAD) into the host's programs while the i686 tests run:
 * an execve of a 32-bit x86 program goes through qemu-i386 instead. The
 * tests start the module, installers and vekpack through the shell, and this
 * kernel cannot execute 32-bit programs itself (nor is binfmt_misc there to
 * do it). The preload path uses $LIB, so 32-bit programs under qemu load the
 * 32-bit build of this file, which is empty. */
#if defined(__x86_64__)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int isI386(const char* path) {
  unsigned char h[20];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t n = read(fd, h, sizeof(h));
  close(fd);
  return n == (ssize_t)sizeof(h) && memcmp(h, ELFMAG, SELFMAG) == 0 && h[EI_CLASS] == ELFCLASS32 &&
         h[18] == EM_386 && h[19] == 0;
}

int execve(const char* path, char* const argv[], char* const envp[]) {
  typedef int (*ExecveFn)(const char*, char* const[], char* const[]);
  static ExecveFn real;
  if (real == NULL) real = (ExecveFn)dlsym(RTLD_NEXT, "execve");
  if (!isI386(path)) return real(path, argv, envp);
  const char* qemu = getenv("VEK_QEMU");
  if (qemu == NULL || *qemu == 0) qemu = "/usr/bin/qemu-i386";
  int argc = 0;
  while (argv[argc] != NULL) argc++;
  char** args = malloc((size_t)(argc + 7) * sizeof(char*));
  if (args == NULL) return real(path, argv, envp);
  int k = 0;
  args[k++] = (char*)qemu;
  args[k++] = (char*)"-L";
  args[k++] = (char*)"/";
  args[k++] = (char*)"-0";
  args[k++] = argc > 0 ? argv[0] : (char*)path;
  args[k++] = (char*)path;
  for (int i = 1; i < argc; i++) args[k++] = argv[i];
  args[k] = NULL;
  int rc = real(qemu, args, envp);
  free(args);
  return rc;
}
#else
/* Nothing to do inside a 32-bit program. */
typedef int vekQemuExecEmpty;
#endif
