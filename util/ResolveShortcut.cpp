/*
 * Treats the path as a shell link first and, if that fails and the caller allows it, as an
 * Internet shortcut. Both routes create a COM object, load the file into it through LoadReadOnly
 * and pass the text they get to CopyOut. ResolveShortcut clears the target before the first
 * attempt and again after a failure, so old text never remains in it.
 */
#include "util/ResolveShortcut.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "util/ComPtr.h"

// The part of IUniformResourceLocatorA that is used, in its vtable order.
// It must not have internal linkage: the optimiser would then know that no
// class implements it and turn the calls into pure-virtual traps.
struct UniformResourceLocatorA : public IUnknown {
  // Not called here, but it must stay declared before GetURL: it holds the vtable slot that puts
  // GetURL in its right place.
  virtual HRESULT STDMETHODCALLTYPE SetURL(LPCSTR url, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetURL(LPSTR* url) = 0;
};

namespace {

// The Internet shortcut object and its IUniformResourceLocatorA interface.
const CLSID kInternetShortcut = {
    0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
const IID kUniformResourceLocatorA = {
    0xFBF23B80, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
const CLSID kShellLink = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

HRESULT LoadReadOnly(IUnknown* object, const char* path) {
  ComPtr<IPersistFile> file;
  HRESULT hr = object->QueryInterface(IID_IPersistFile, file.put());
  if (FAILED(hr)) return hr;
  WCHAR wide[MAX_PATH];
  // Load takes a UTF-16 path. The length -1 converts the NUL too, and a path that does not fit
  // into MAX_PATH characters ends as E_INVALIDARG.
  if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH)) return E_INVALIDARG;
  return file->Load(wide, STGM_READ);
}

bool CopyOut(char* target, const char* text) {
  size_t length = std::strlen(text);
  // Text is never shortened: 259 bytes and the NUL fit, 260 bytes are refused.
  if (length >= kShortcutTargetSize) return false;
  std::memcpy(target, text, length + 1);
  return true;
}

HRESULT ShellLinkTarget(HWND owner, const char* path, char* target, DWORD flags, bool resolve) {
  ComPtr<IShellLinkA> link;
  HRESULT hr =
      CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.put());
  if (FAILED(hr)) return hr;
  hr = LoadReadOnly(link.get(), path);
  if (FAILED(hr)) return hr;
  // Without this step the path stored in the link is returned as it stands, with no search for a
  // moved target.
  if (resolve) {
    hr = link->Resolve(owner, flags);
    if (FAILED(hr)) return hr;
  }
  char found[kShortcutTargetSize] = {};
  hr = link->GetPath(found, sizeof found, nullptr, 0);
  // S_FALSE, which GetPath gives for a link without a file path, passes this test. The caller then
  // gets a success code with an empty target, and the Internet shortcut is not tried.
  if (FAILED(hr)) return hr;
  found[sizeof found - 1] = 0;
  if (!CopyOut(target, found)) return E_FAIL;
  return hr;
}

// The URL string was allocated by the shortcut object and has to go back to the shell's allocator;
// CoTaskMemFree is used when that allocator cannot be had.
void FreeWithShellAllocator(void* block) {
  ComPtr<IMalloc> allocator;
  if (SUCCEEDED(SHGetMalloc(reinterpret_cast<IMalloc**>(allocator.put()))))
    allocator->Free(block);
  else
    CoTaskMemFree(block);
}

HRESULT InternetShortcutUrl(const char* path, char* target) {
  ComPtr<UniformResourceLocatorA> locator;
  HRESULT hr = CoCreateInstance(kInternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                kUniformResourceLocatorA, locator.put());
  if (FAILED(hr)) return hr;
  hr = LoadReadOnly(locator.get(), path);
  if (FAILED(hr)) return hr;
  char* url = nullptr;
  hr = locator->GetURL(&url);
  // S_FALSE means that the object has no URL. It would pass SUCCEEDED, so it is turned into a
  // failure.
  if (hr == S_FALSE || !url) hr = E_FAIL;
  if (SUCCEEDED(hr) && !CopyOut(target, url)) hr = E_FAIL;
  // Freed whether or not the copy succeeded.
  if (url) FreeWithShellAllocator(url);
  return hr;
}

}  // namespace

HRESULT ResolveShortcut(HWND owner, const char* path, char target[kShortcutTargetSize],
                        DWORD resolveFlags, bool resolve, bool tryInternetShortcut) {
  if (!target) return E_POINTER;
  target[0] = 0;
  if (!path) return E_POINTER;
  HRESULT hr = ShellLinkTarget(owner, path, target, resolveFlags, resolve);
  if (FAILED(hr) && tryInternetShortcut) hr = InternetShortcutUrl(path, target);
  if (FAILED(hr)) target[0] = 0;
  return hr;
}
