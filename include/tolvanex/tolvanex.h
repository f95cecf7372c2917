/* Tolvanex: examines an MP3 file and writes a plain-text report about it. */
#ifndef TOLVANEX_TOLVANEX_H
#define TOLVANEX_TOLVANEX_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

#if defined(_WIN32)
#include <wchar.h>
/* Paths are UTF-16 wchar_t strings; the calling convention is WINAPI. */
typedef wchar_t TolvanexPathChar;
#define TOLVANEX_CALL __stdcall
#if defined(TOLVANEX_BUILDING)
/* The module definition file names the one export and its ordinal. */
#define TOLVANEX_API
#else
#define TOLVANEX_API __declspec(dllimport)
#endif
#else
/* Paths are zero-terminated UTF-16 strings. */
typedef char16_t TolvanexPathChar;
#define TOLVANEX_CALL
#define TOLVANEX_API __attribute__((visibility("default")))
#endif

/* Results of Mp3ReportAI. */
enum {
  kSuccessCode = 999, /* the report was written */
  kFailureCode = 1    /* no report: see the line printed on standard output */
};

#ifdef __cplusplus
extern "C" {
#endif

/* Analyses the MP3 file at mp3Path and writes the text report to reportPath,
   creating or overwriting it. Prints its progress and any failure as single
   lines on standard output. A null path counts as the empty string. Returns
   kSuccessCode or kFailureCode. Safe to call from several threads at once. */
TOLVANEX_API int32_t TOLVANEX_CALL Mp3ReportAI(const TolvanexPathChar* mp3Path,
                                               const TolvanexPathChar* reportPath);

#ifdef __cplusplus
}
#endif

#endif /* TOLVANEX_TOLVANEX_H */
