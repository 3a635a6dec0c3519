/*
 * Reads the product version from the module's own version resource and puts it in place of the
 * "%s" in a dialog control's text. When the version cannot be read, the line shows 0.0.0.0000.
 */
#include "core/VersionText.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Both double words of the product version, 0 when they cannot be had.
void ReadProductVersion(HMODULE module, uint32_t* ms, uint32_t* ls) {
  *ms = *ls = 0;
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size]);
  if (!data || !GetFileVersionInfoA(path, 0, size, data.get())) return;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The "\\" query asks for the fixed record; fixed points into data, so it must be read before
  // data is freed.
  if (!VerQueryValueA(data.get(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize)) return;
  if (!fixed || fixedSize < sizeof *fixed) return;
  *ms = fixed->dwProductVersionMS;
  *ls = fixed->dwProductVersionLS;
}

}  // namespace

void FormatProductVersion(uint32_t ms, uint32_t ls, char* text, size_t size) {
  // Each double word holds two 16-bit parts: ms 0x00010002 and ls 0x0003000C give "1.2.3.0012".
  std::snprintf(text, size, "%d.%d.%d.%.4d", int(ms >> 16), int(ms & 0xFFFF), int(ls >> 16),
                int(ls & 0xFFFF));
}

void SetVersionText(HMODULE module, HWND dialog, int controlId) {
  uint32_t ms, ls;
  ReadProductVersion(module, &ms, &ls);
  char version[64];
  FormatProductVersion(ms, ls, version, sizeof version);
  char format[81] = {};
  GetDlgItemTextA(dialog, controlId, format, 80);
  // The resource's text is the format; only one "%s" is substituted, nothing else is interpreted.
  char text[160];
  // After the first substitution the mark is gone, so a second call finds none and keeps the
  // version already shown.
  const char* mark = std::strstr(format, "%s");
  if (mark)
    std::snprintf(text, sizeof text, "%.*s%s%s", int(mark - format), format, version, mark + 2);
  else
    std::snprintf(text, sizeof text, "%s", format);
  SetDlgItemTextA(dialog, controlId, text);
}
