#pragma once
// What a test asks of the fake WebView2 runtime (WebView2Loader.dll of the tests): it records the
// calls the backend makes and plays the page's side. Main thread only. A test in another process
// asks the same through the control channel (control_channel.cpp).

#include <windows.h>

#include <cstddef>

#ifdef FAKE_RUNTIME_BUILD
#define FAKE_RUNTIME_API extern "C" __declspec(dllexport)
#else
#define FAKE_RUNTIME_API extern "C" __declspec(dllimport)
#endif

// Forgets all that was recorded; the next environment is refused with `environment_result` when
// that is a failure.
FAKE_RUNTIME_API void fake_reset(HRESULT environment_result);
// The calls recorded so far, one line each ("Navigate https://..."); a call the fake does not
// implement is recorded as "unimplemented <its table and slot>".
FAKE_RUNTIME_API const char* fake_log();
// The scripts injected for document creation and the web messages the host posted, by number;
// null past the last.
FAKE_RUNTIME_API const wchar_t* fake_script(std::size_t index);
FAKE_RUNTIME_API const wchar_t* fake_posted(std::size_t index);
// The window the view was created in.
FAKE_RUNTIME_API HWND fake_parent();

// The page's side: a document committed at `uri` (the view's error page when `error_page`); the
// document posts `text` with postMessage; it requests `uri`, with an Origin header unless null;
// it asks for a new window; the view starts a navigation.
FAKE_RUNTIME_API void fake_commit(const wchar_t* uri, BOOL error_page);
FAKE_RUNTIME_API void fake_page_message(const wchar_t* text);
// The response: its status (0 when the host gave none), its headers and its bytes, valid until the
// next request.
struct FakeResponse {
  int status;
  const wchar_t* headers;
  const char* body;
  std::size_t size;
};
FAKE_RUNTIME_API FakeResponse fake_request(const wchar_t* uri, const wchar_t* origin);
// Whether the host said it handled the request (it then opens no window of the view's own).
FAKE_RUNTIME_API BOOL fake_new_window(const wchar_t* uri);
// Whether the host cancelled the navigation, of `kind` (a COREWEBVIEW2_NAVIGATION_KIND).
FAKE_RUNTIME_API BOOL fake_navigation(const wchar_t* uri, int kind);
