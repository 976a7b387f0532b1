#include "driver/config/IniText.h"
#include "driver/core/TextChars.h"

UINT32 NormalizeIniText(CHAR8* Text, UINT32 Length) {
  if (Text == NULL) {
    return 0;
  }
  // Every byte written stands for a byte already read, so the text is
  // rewritten in place.
  UINT32 out = 0;
  UINT32 lineStart = 0;
  while (lineStart < Length) {
    UINT32 lineEnd = lineStart;
    while (lineEnd < Length && Text[lineEnd] != '\n') {
      lineEnd++;
    }
    BOOLEAN hasLineFeed = lineEnd < Length;
    if (Text[lineStart] != ';') {
      BOOLEAN started = FALSE;
      BOOLEAN beforeEquals = TRUE;
      BOOLEAN afterEquals = FALSE;
      UINT32 pendingSpaces = 0;
      for (UINT32 i = lineStart; i < lineEnd; i++) {
        CHAR8 c = Text[i];
        if (c == ' ') {
          // Leading spaces and spaces after "=" go at once; the others wait
          // for the next byte: before "=" or at the line's end they go too.
          if (started && !afterEquals) {
            pendingSpaces++;
          }
          continue;
        }
        if (c != '=') {
          for (; pendingSpaces > 0; pendingSpaces--) {
            Text[out++] = ' ';
          }
        }
        pendingSpaces = 0;
        if (c == '=') {
          beforeEquals = FALSE;
        } else if (beforeEquals) {
          c = textchars::ToLower(c);
        }
        Text[out++] = c;
        started = TRUE;
        afterEquals = c == '=';
      }
      if (hasLineFeed) {
        Text[out++] = '\n';
      }
    }
    lineStart = hasLineFeed ? lineEnd + 1 : lineEnd;
  }
  return out;
}
