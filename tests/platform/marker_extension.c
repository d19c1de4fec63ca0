/* A shared library that leaves a mark when it is loaded: its constructor creates the file
 * named by IMPEXP_TEST_MARKER. The hostile-statement tests use it to show that no
 * statement can load a library. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void LeaveMark(void) {
  const char* path = getenv("IMPEXP_TEST_MARKER");
  if (!path) return;
  FILE* file = fopen(path, "w");
  if (file) fclose(file);
}

__attribute__((visibility("default"))) int sqlite3_extension_init(void* db, char** error,
                                                                  const void* api) {
  (void)db;
  (void)error;
  (void)api;
  return 0;
}
