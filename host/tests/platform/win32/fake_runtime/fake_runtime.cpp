// A WebView2 runtime of our own, behind the loader's one entry point: the environment, controller
// and view the backend asks for, made from the SDK's own interface declarations (their C form,
// whose tables of functions are filled here by name). Only the calls the backend makes do
// anything; every one is recorded. Each other slot records that it was called.
#define CINTERFACE
#define COBJMACROS
#include "fake_runtime.h"

#include <objbase.h>
#include <webview2_uuids.hpp>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control_channel.hpp"
#include "platform/windows/wide_text.hpp"

namespace {

// A null text is logged as "(null)", which keeps a null argument apart from an empty one, whose
// place in the line stays blank.
std::string utf8(const wchar_t* text) { return text ? vantor::platform::win32::utf8(text) : "(null)"; }

// Copies the text and its terminator into memory from CoTaskMemAlloc, since COM has the caller own
// a string it gets through an out parameter and free it with CoTaskMemFree. A text of 3 characters
// takes 4 wchar_t, 8 bytes on Windows.
wchar_t* handed_out(const std::wstring& text) {
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

// What the backend did and which handlers it left. The filled table slots write here, and the
// fake_ functions at the end read it or call the handlers kept in it. There is no lock, so both
// sides have to run on one thread.
struct State {
  std::string log;
  std::vector<std::wstring> scripts;
  std::vector<std::wstring> posted;
  // The address of the committed document, set by fake_commit. Both the view's get_Source and that
  // of a web message answer with it, so it is empty until the first commit.
  std::wstring source;
  // A failure code here makes the entry point return it at once, with no completion handler
  // called.
  HRESULT environment_result = S_OK;
  HWND parent = nullptr;
  // The handlers start null, and a null one means the backend has not subscribed to that event.
  // There is one slot for an event, so a second handler takes the place of the first.
  ICoreWebView2ContentLoadingEventHandler* content_loading = nullptr;
  ICoreWebView2WebMessageReceivedEventHandler* message = nullptr;
  ICoreWebView2WebResourceRequestedEventHandler* resource = nullptr;
  ICoreWebView2NewWindowRequestedEventHandler* new_window = nullptr;
  ICoreWebView2NavigationStartingEventHandler* navigation = nullptr;
  // Tasks waiting for the thread's message loop; see run_later.
  std::vector<std::function<void()>> later;
};
State state;

void record(const std::string& line) { state.log += line + "\n"; }

// The real runtime answers creations from the message loop, never within the call.
void run_later(std::function<void()> task) {
  // A timer without a window belongs to the calling thread and its callback runs when that thread
  // dispatches messages. A caller that pumps no messages never sees its task run.
  state.later.push_back(std::move(task));
  SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR timer, DWORD) {
    // A Windows timer repeats until it is killed, so this makes it fire once.
    KillTimer(nullptr, timer);
    // The list is moved out before it runs because a task may call run_later again: the
    // environment's handler can ask for a controller, which pushes onto state.later and could
    // invalidate a loop over it. If two tasks wait, the first timer runs both and the second finds
    // an empty list.
    auto due = std::move(state.later);
    // A moved-from vector is valid but its contents are unspecified, so it is emptied explicitly.
    state.later.clear();
    for (auto& due_task : due) due_task();
  });
}

// The Slot argument gives each table position a function of its own, and __PRETTY_FUNCTION__
// spells out the template arguments, so the log line tells which table and which index was called.
// Out parameters are left untouched.
template <class Table, std::size_t Slot>
HRESULT STDMETHODCALLTYPE unimplemented(void*) {
  record(std::string("unimplemented ") + __PRETTY_FUNCTION__);
  return E_NOTIMPL;
}

// A table whose every slot records its call, to be filled with what the fake implements.
template <class Table, std::size_t... Slot>
Table unimplemented_table(std::index_sequence<Slot...>) {
  // Expands to one function pointer for each index in the sequence, in table order.
  std::array<void*, sizeof...(Slot)> slots{reinterpret_cast<void*>(&unimplemented<Table, Slot>)...};
  Table table;
  // The copy holds only while a table is nothing but function pointers and the sequence has one
  // index for each of them, as table_of arranges; with fewer indexes it would read past the array.
  std::memcpy(&table, slots.data(), sizeof table);
  return table;
}

// A fake object: its table first, as a COM object's; it answers for the interfaces listed, and
// lives as long as the process (counting references is left out).
template <class Interface>
struct Fake {
  // Has to stay the first member, because callers read the table pointer from the start of the
  // object. The argument types below derive from Fake first and add their fields after it.
  const void* table;
  // The interfaces that query accepts for this object, besides IUnknown.
  std::vector<IID> ids;
  // The address is unchanged, so a slot can cast the interface pointer it receives back to the
  // fake type and reach its fields.
  Interface* as() { return reinterpret_cast<Interface*>(this); }
};

// Looks the id up in the object's own list and hands back the same pointer for a match. No
// reference is added, as the counts are fixed numbers. An id that isn't listed gives a null
// pointer and E_NOINTERFACE, which is how the backend learns that an interface is absent.
template <class Interface>
HRESULT STDMETHODCALLTYPE query(Interface* self, REFIID id, void** out) {
  auto* fake = reinterpret_cast<Fake<Interface>*>(self);
  for (const IID& own : fake->ids) {
    if (IsEqualIID(id, own)) {
      *out = self;
      return S_OK;
    }
  }
  // Answered for every object, so the lists need not name IUnknown.
  if (IsEqualIID(id, IID_IUnknown)) {
    *out = self;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
// A fixed count, with nothing stored. Together with release, which never reports 0, it means that
// no call from the backend can destroy a fake object.
template <class Interface>
ULONG STDMETHODCALLTYPE add_ref(Interface*) {
  return 2;
}
template <class Interface>
ULONG STDMETHODCALLTYPE release(Interface*) {
  return 1;
}

// Builds a table in layers: recorders in every slot, then the three IUnknown methods, then
// whatever the caller assigns by name. The slot count comes from the table's size: a table of 10
// functions takes 80 bytes in a 64-bit build, and 80 / 8 gives slots 0 to 9.
template <class Interface, class Table>
Table table_of() {
  Table table = unimplemented_table<Table>(std::make_index_sequence<sizeof(Table) / sizeof(void*)>());
  table.QueryInterface = query<Interface>;
  table.AddRef = add_ref<Interface>;
  table.Release = release<Interface>;
  return table;
}

// Allocates the object for good, in line with release. It keeps the table's address and not a
// copy, so the table has to live as long as the process, as the constants here do.
template <class Interface, class Table>
Interface* make(const Table* table, std::vector<IID> ids) {
  return (new Fake<Interface>{table, std::move(ids)})->as();
}

// Takes a reference before storing the handler, since it is called long after the backend's add_
// call has returned and the backend may have released its own by then. Each event gives out the
// same token, 1.
template <class Handler>
void keep(Handler*& slot, Handler* handler, EventRegistrationToken* token) {
  handler->lpVtbl->AddRef(handler);
  slot = handler;
  if (token) token->value = 1;
}

// Settings.
const ICoreWebView2SettingsVtbl settings_table = [] {
  auto t = table_of<ICoreWebView2Settings, ICoreWebView2SettingsVtbl>();
  t.put_IsZoomControlEnabled = [](ICoreWebView2Settings*, BOOL on) -> HRESULT {
    record("put_IsZoomControlEnabled " + std::to_string(on));
    return S_OK;
  };
  t.put_AreDevToolsEnabled = [](ICoreWebView2Settings*, BOOL on) -> HRESULT {
    record("put_AreDevToolsEnabled " + std::to_string(on));
    return S_OK;
  };
  t.put_IsStatusBarEnabled = [](ICoreWebView2Settings*, BOOL on) -> HRESULT {
    record("put_IsStatusBarEnabled " + std::to_string(on));
    return S_OK;
  };
  return t;
}();

// Event arguments.
struct ContentLoadingArgs : Fake<ICoreWebView2ContentLoadingEventArgs> {
  BOOL error_page;
};
const ICoreWebView2ContentLoadingEventArgsVtbl content_loading_table = [] {
  auto t = table_of<ICoreWebView2ContentLoadingEventArgs, ICoreWebView2ContentLoadingEventArgsVtbl>();
  t.get_IsErrorPage = [](ICoreWebView2ContentLoadingEventArgs* self, BOOL* out) -> HRESULT {
    *out = reinterpret_cast<ContentLoadingArgs*>(self)->error_page;
    return S_OK;
  };
  return t;
}();

struct MessageArgs : Fake<ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring text;
};
const ICoreWebView2WebMessageReceivedEventArgsVtbl message_table = [] {
  auto t = table_of<ICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgsVtbl>();
  t.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) -> HRESULT {
    *out = handed_out(reinterpret_cast<MessageArgs*>(self)->text);
    return S_OK;
  };
  // Comes from the shared state and not from the message, so a message is attributed to the last
  // committed document.
  t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs*, LPWSTR* out) -> HRESULT {
    *out = handed_out(state.source);
    return S_OK;
  };
  return t;
}();

struct Headers : Fake<ICoreWebView2HttpRequestHeaders> {
  // Null stands for a request that carries no Origin header.
  const wchar_t* origin;
};
const ICoreWebView2HttpRequestHeadersVtbl headers_table = [] {
  auto t = table_of<ICoreWebView2HttpRequestHeaders, ICoreWebView2HttpRequestHeadersVtbl>();
  t.GetHeader = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name, LPWSTR* out) -> HRESULT {
    const wchar_t* origin = reinterpret_cast<Headers*>(self)->origin;
    // Header names are compared without regard to case, as HTTP has them. Any other name, or a
    // null origin, gives the "not found" error and leaves the out parameter alone.
    if (_wcsicmp(name, L"Origin") != 0 || !origin) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *out = handed_out(origin);
    return S_OK;
  };
  return t;
}();

struct Request : Fake<ICoreWebView2WebResourceRequest> {
  std::wstring uri;
  // Points at an object on fake_request's stack, so it is good only until the handler returns.
  ICoreWebView2HttpRequestHeaders* headers;
};
const ICoreWebView2WebResourceRequestVtbl request_table = [] {
  auto t = table_of<ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequestVtbl>();
  t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) -> HRESULT {
    *out = handed_out(reinterpret_cast<Request*>(self)->uri);
    return S_OK;
  };
  t.get_Headers = [](ICoreWebView2WebResourceRequest* self, ICoreWebView2HttpRequestHeaders** out) -> HRESULT {
    *out = reinterpret_cast<Request*>(self)->headers;
    return S_OK;
  };
  return t;
}();

// Holds what the backend passed to CreateWebResourceResponse. Its table fills nothing beyond the
// IUnknown methods, because fake_request reads the fields directly.
struct Response : Fake<ICoreWebView2WebResourceResponse> {
  int status;
  std::wstring headers;
  // Counted bytes, not text: a zero byte inside the body is kept.
  std::string body;
};
const ICoreWebView2WebResourceResponseVtbl response_table =
    table_of<ICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponseVtbl>();

struct ResourceArgs : Fake<ICoreWebView2WebResourceRequestedEventArgs> {
  ICoreWebView2WebResourceRequest* request;
  // Stays null unless the handler calls put_Response; fake_request takes null to mean that the
  // request went unanswered.
  Response* response;
};
const ICoreWebView2WebResourceRequestedEventArgsVtbl resource_table = [] {
  auto t = table_of<ICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgsVtbl>();
  t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                     ICoreWebView2WebResourceRequest** out) -> HRESULT {
    *out = reinterpret_cast<ResourceArgs*>(self)->request;
    return S_OK;
  };
  t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                      ICoreWebView2WebResourceResponse* response) -> HRESULT {
    // The cast back is valid because the environment's CreateWebResourceResponse makes these
    // objects as Response.
    reinterpret_cast<ResourceArgs*>(self)->response = reinterpret_cast<Response*>(response);
    return S_OK;
  };
  return t;
}();

struct NewWindowArgs : Fake<ICoreWebView2NewWindowRequestedEventArgs> {
  std::wstring uri;
  // Starts FALSE; what the handler puts here is the result of fake_new_window.
  BOOL handled;
};
const ICoreWebView2NewWindowRequestedEventArgsVtbl new_window_table = [] {
  auto t = table_of<ICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgsVtbl>();
  t.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) -> HRESULT {
    *out = handed_out(reinterpret_cast<NewWindowArgs*>(self)->uri);
    return S_OK;
  };
  t.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) -> HRESULT {
    reinterpret_cast<NewWindowArgs*>(self)->handled = handled;
    return S_OK;
  };
  return t;
}();

// As their third version, which says what kind of navigation it is.
struct NavigationArgs : Fake<ICoreWebView2NavigationStartingEventArgs3> {
  std::wstring uri;
  COREWEBVIEW2_NAVIGATION_KIND kind;
  // Starts FALSE; what the handler puts here is the result of fake_navigation.
  BOOL cancel;
};
// A later version's table begins with the slots of the earlier ones, so a handler that holds the
// object as the first version finds get_Uri and put_Cancel in their usual places.
const ICoreWebView2NavigationStartingEventArgs3Vtbl navigation_table = [] {
  auto t = table_of<ICoreWebView2NavigationStartingEventArgs3, ICoreWebView2NavigationStartingEventArgs3Vtbl>();
  t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs3* self, LPWSTR* out) -> HRESULT {
    *out = handed_out(reinterpret_cast<NavigationArgs*>(self)->uri);
    return S_OK;
  };
  t.get_NavigationKind = [](ICoreWebView2NavigationStartingEventArgs3* self,
                            COREWEBVIEW2_NAVIGATION_KIND* out) -> HRESULT {
    // Logged although it is a getter, so a test can see whether the handler asked for the kind.
    record("get_NavigationKind");
    *out = reinterpret_cast<NavigationArgs*>(self)->kind;
    return S_OK;
  };
  t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs3* self, BOOL cancel) -> HRESULT {
    reinterpret_cast<NavigationArgs*>(self)->cancel = cancel;
    return S_OK;
  };
  return t;
}();

// The view.
ICoreWebView2Settings* the_settings = make<ICoreWebView2Settings>(&settings_table, {__uuidof(ICoreWebView2Settings)});

const ICoreWebView2Vtbl view_table = [] {
  auto t = table_of<ICoreWebView2, ICoreWebView2Vtbl>();
  t.get_Settings = [](ICoreWebView2*, ICoreWebView2Settings** out) -> HRESULT {
    *out = the_settings;
    return S_OK;
  };
  t.Navigate = [](ICoreWebView2*, LPCWSTR uri) -> HRESULT {
    // Navigating is only written down: the source stays as it was and no event is raised. The
    // document arrives when fake_commit is called.
    record("Navigate " + utf8(uri));
    return S_OK;
  };
  t.AddScriptToExecuteOnDocumentCreated =
      [](ICoreWebView2*, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) -> HRESULT {
    // The log gets the name alone, while the text goes to state.scripts for fake_script. No script
    // is run, and the completion handler is not called.
    record("AddScriptToExecuteOnDocumentCreated");
    state.scripts.emplace_back(script);
    return S_OK;
  };
  t.add_WebMessageReceived = [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                EventRegistrationToken* token) -> HRESULT {
    record("add_WebMessageReceived");
    keep(state.message, handler, token);
    return S_OK;
  };
  t.add_ContentLoading = [](ICoreWebView2*, ICoreWebView2ContentLoadingEventHandler* handler,
                            EventRegistrationToken* token) -> HRESULT {
    record("add_ContentLoading");
    keep(state.content_loading, handler, token);
    return S_OK;
  };
  t.AddWebResourceRequestedFilter = [](ICoreWebView2*, LPCWSTR uri,
                                       COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    // The filter is logged with its context as a number but is not applied: fake_request passes
    // any address to the handler.
    record("AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(context));
    return S_OK;
  };
  t.add_WebResourceRequested = [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                  EventRegistrationToken* token) -> HRESULT {
    record("add_WebResourceRequested");
    keep(state.resource, handler, token);
    return S_OK;
  };
  t.add_NewWindowRequested = [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventHandler* handler,
                                EventRegistrationToken* token) -> HRESULT {
    record("add_NewWindowRequested");
    keep(state.new_window, handler, token);
    return S_OK;
  };
  t.add_NavigationStarting = [](ICoreWebView2*, ICoreWebView2NavigationStartingEventHandler* handler,
                                EventRegistrationToken* token) -> HRESULT {
    record("add_NavigationStarting");
    keep(state.navigation, handler, token);
    return S_OK;
  };
  t.PostWebMessageAsString = [](ICoreWebView2*, LPCWSTR text) -> HRESULT {
    // Kept apart from the log, in order of arrival, for fake_posted to read by index.
    state.posted.emplace_back(text);
    return S_OK;
  };
  t.get_Source = [](ICoreWebView2*, LPWSTR* out) -> HRESULT {
    *out = handed_out(state.source);
    return S_OK;
  };
  return t;
}();
ICoreWebView2* the_view = make<ICoreWebView2>(&view_table, {__uuidof(ICoreWebView2)});

// The controller, as its fourth version (which only adds to the first three).
const ICoreWebView2Controller4Vtbl controller_table = [] {
  auto t = table_of<ICoreWebView2Controller4, ICoreWebView2Controller4Vtbl>();
  t.get_CoreWebView2 = [](ICoreWebView2Controller4*, ICoreWebView2** out) -> HRESULT {
    *out = the_view;
    return S_OK;
  };
  t.put_Bounds = [](ICoreWebView2Controller4*, RECT bounds) -> HRESULT {
    // Logs the size and leaves out the position: left 10, top 20, right 110, bottom 70 gives
    // "put_Bounds 100x50".
    record("put_Bounds " + std::to_string(bounds.right - bounds.left) + "x" +
           std::to_string(bounds.bottom - bounds.top));
    return S_OK;
  };
  t.put_IsVisible = [](ICoreWebView2Controller4*, BOOL visible) -> HRESULT {
    record("put_IsVisible " + std::to_string(visible));
    return S_OK;
  };
  t.MoveFocus = [](ICoreWebView2Controller4*, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT { return S_OK; };
  t.Close = [](ICoreWebView2Controller4*) -> HRESULT {
    record("Close");
    return S_OK;
  };
  t.put_AllowExternalDrop = [](ICoreWebView2Controller4*, BOOL allow) -> HRESULT {
    record("put_AllowExternalDrop " + std::to_string(allow));
    return S_OK;
  };
  return t;
}();
// All four ids are listed because query compares ids exactly and knows nothing of versions. One
// pointer serves them all, since the fourth version's table starts with the slots of the others.
ICoreWebView2Controller4* the_controller = make<ICoreWebView2Controller4>(
    &controller_table, {__uuidof(ICoreWebView2Controller), __uuidof(ICoreWebView2Controller2),
                        __uuidof(ICoreWebView2Controller3), __uuidof(ICoreWebView2Controller4)});

// The environment.
const ICoreWebView2EnvironmentVtbl environment_table = [] {
  auto t = table_of<ICoreWebView2Environment, ICoreWebView2EnvironmentVtbl>();
  t.CreateCoreWebView2Controller = [](ICoreWebView2Environment*, HWND parent,
                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
    record("CreateCoreWebView2Controller");
    // Remembered for fake_parent, through which the control channel finds the window to describe
    // or close.
    state.parent = parent;
    // This reference keeps the handler alive until the queued task has called it; the task gives
    // it back afterwards.
    handler->lpVtbl->AddRef(handler);
    run_later([handler] {
      // The C form of the interfaces has no inheritance between versions, hence the cast to the
      // type the handler expects.
      handler->lpVtbl->Invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Controller*>(the_controller));
      handler->lpVtbl->Release(handler);
    });
    return S_OK;
  };
  t.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR reason,
                                   LPCWSTR headers, ICoreWebView2WebResourceResponse** out) -> HRESULT {
    // Null headers become an empty string. The reason phrase is not kept.
    auto* response = new Response{
        {&response_table, {__uuidof(ICoreWebView2WebResourceResponse)}}, status, headers ? headers : L"", {}};
    (void)reason;
    // The stream is drained here, within the call, so the response needs no reference to it later.
    // Without a stream the body stays empty.
    if (content) {
      char buffer[65536];
      ULONG read = 0;
      // The end shows as a read of 0 bytes, since a stream may report success there too. A body of
      // 100000 bytes from a stream that fills each request comes as 65536, then 34464, then 0.
      while (SUCCEEDED(content->lpVtbl->Read(content, buffer, sizeof buffer, &read)) && read > 0)
        response->body.append(buffer, read);
    }
    *out = response->as();
    return S_OK;
  };
  return t;
}();
ICoreWebView2Environment* the_environment =
    make<ICoreWebView2Environment>(&environment_table, {__uuidof(ICoreWebView2Environment)});

// The answer to the latest fake_request that reached a handler, or null if it gave none. Responses
// are not deleted, so pointers into one stay good after the next request.
Response* last_response = nullptr;

}  // namespace

// The loader's entry point, as the SDK declares it.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The runtime also takes the browser's arguments from the environment.
  wchar_t arguments[256];
  // The call gives 0 for a variable that is unset or empty, and the log then shows "(null)".
  bool has_arguments = GetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", arguments, 256) > 0;
  // Recorded before the result is checked, so that a refused creation shows in the log too.
  record("CreateCoreWebView2EnvironmentWithOptions browser=" + utf8(browser_folder) +
         " user_data=" + utf8(user_data_folder) + " options=" + (options ? "set" : "none") +
         " arguments=" + utf8(has_arguments ? arguments : nullptr));
  // A set failure ends the call here: the control channel isn't started and the handler isn't kept
  // or called.
  if (FAILED(state.environment_result)) return state.environment_result;
  start_control_channel();
  // Held until the queued task has called the handler, as in CreateCoreWebView2Controller.
  handler->lpVtbl->AddRef(handler);
  run_later([handler] {
    handler->lpVtbl->Invoke(handler, S_OK, the_environment);
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}

// Forgets the calls and handlers of an earlier run and sets how the next creation of an
// environment ends. With the handlers null, the functions below that raise events do nothing until
// the backend subscribes again. Pointers obtained earlier from fake_log, fake_script or
// fake_posted must not be used after this.
FAKE_RUNTIME_API void fake_reset(HRESULT environment_result) {
  state.log.clear();
  state.scripts.clear();
  state.posted.clear();
  state.source.clear();
  state.environment_result = environment_result;
  state.parent = nullptr;
  state.content_loading = nullptr;
  state.message = nullptr;
  state.resource = nullptr;
  state.new_window = nullptr;
  state.navigation = nullptr;
}

// Points into the log itself, and the next recorded call may move it, so a caller that needs the
// text for longer has to copy it.
FAKE_RUNTIME_API const char* fake_log() { return state.log.c_str(); }

// With two scripts added, 0 and 1 give their texts and 2 gives null, so a caller can count up
// until null.
FAKE_RUNTIME_API const wchar_t* fake_script(std::size_t index) {
  return index < state.scripts.size() ? state.scripts[index].c_str() : nullptr;
}

FAKE_RUNTIME_API const wchar_t* fake_posted(std::size_t index) {
  return index < state.posted.size() ? state.posted[index].c_str() : nullptr;
}

// Null until the backend has asked for a controller, and again after fake_reset.
FAKE_RUNTIME_API HWND fake_parent() { return state.parent; }

FAKE_RUNTIME_API void fake_commit(const wchar_t* uri, BOOL error_page) {
  // Set before the event, so a handler that asks for the source sees the new document, and set
  // even when nobody listens.
  state.source = uri;
  if (!state.content_loading) return;
  // The arguments live on the stack, so the handler may use them only during the call; keeping a
  // reference does not prolong them.
  ContentLoadingArgs args{{&content_loading_table, {__uuidof(ICoreWebView2ContentLoadingEventArgs)}}, error_page};
  state.content_loading->lpVtbl->Invoke(state.content_loading, the_view, args.as());
}

// Without a handler the text is dropped, not queued for a later one.
FAKE_RUNTIME_API void fake_page_message(const wchar_t* text) {
  if (!state.message) return;
  MessageArgs args{{&message_table, {__uuidof(ICoreWebView2WebMessageReceivedEventArgs)}}, text};
  state.message->lpVtbl->Invoke(state.message, the_view, args.as());
}

// Plays one request through the backend's handler and returns what it answered. Status 0 with
// empty texts means no answer: there was no handler, or it set no response. The headers and body
// returned point into the response, and the body has to be read by its size.
FAKE_RUNTIME_API FakeResponse fake_request(const wchar_t* uri, const wchar_t* origin) {
  FakeResponse answer{0, L"", "", 0};
  if (!state.resource) return answer;
  // Built from the inside out, as the request points at the headers and the arguments at the
  // request.
  Headers headers{{&headers_table, {__uuidof(ICoreWebView2HttpRequestHeaders)}}, origin};
  Request request{{&request_table, {__uuidof(ICoreWebView2WebResourceRequest)}}, uri, headers.as()};
  ResourceArgs args{{&resource_table, {__uuidof(ICoreWebView2WebResourceRequestedEventArgs)}}, request.as(), nullptr};
  state.resource->lpVtbl->Invoke(state.resource, the_view, args.as());
  // Read as soon as the handler returns, so the backend has to set its response within the call;
  // one set later would not be seen.
  last_response = args.response;
  if (!last_response) return answer;
  return {last_response->status, last_response->headers.c_str(), last_response->body.data(),
          last_response->body.size()};
}

// FALSE means either that no handler is set or that the handler did not mark the request as
// handled. No window is opened in either case.
FAKE_RUNTIME_API BOOL fake_new_window(const wchar_t* uri) {
  if (!state.new_window) return FALSE;
  NewWindowArgs args{{&new_window_table, {__uuidof(ICoreWebView2NewWindowRequestedEventArgs)}}, uri, FALSE};
  state.new_window->lpVtbl->Invoke(state.new_window, the_view, args.as());
  return args.handled;
}

// Tells whether the handler cancelled the navigation; without a handler it is FALSE. Nothing else
// follows from it: the source changes only through fake_commit or fake_reset. The kind goes to the
// handler unchecked, as the number given.
FAKE_RUNTIME_API BOOL fake_navigation(const wchar_t* uri, int kind) {
  if (!state.navigation) return FALSE;
  NavigationArgs args{
      {&navigation_table,
       {__uuidof(ICoreWebView2NavigationStartingEventArgs), __uuidof(ICoreWebView2NavigationStartingEventArgs2),
        __uuidof(ICoreWebView2NavigationStartingEventArgs3)}},
      uri,
      static_cast<COREWEBVIEW2_NAVIGATION_KIND>(kind),
      FALSE};
  // The event is declared with the first version of the arguments, so they are passed as that; a
  // handler reaches the kind by asking query for the third.
  state.navigation->lpVtbl->Invoke(state.navigation, the_view,
                                   reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args.as()));
  return args.cancel;
}
