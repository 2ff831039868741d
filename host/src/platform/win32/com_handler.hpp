#pragma once
// WebView2 reports results and events to small COM objects of one method, Invoke: `handler`
// makes one from a function.

#include <windows.h>
#include <wrl/client.h>
#include <webview2_uuids.hpp>

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

namespace vantor::platform::win32 {

using Microsoft::WRL::ComPtr;

// COM interfaces have no virtual destructor: an object deletes itself, as its own final type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (id != __uuidof(Interface) && id != __uuidof(IUnknown)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

 private:
  std::atomic<ULONG> references_{0};
  std::function<HRESULT(Args...)> invoke_;
};
#pragma GCC diagnostic pop

template <class Interface, class... Args>
Handler<Interface, Args...>* handler_for(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...));

// A handler of `Interface` that calls `invoke` with Invoke's arguments.
template <class Interface, class Function>
ComPtr<Interface> handler(Function&& invoke) {
  using Made = std::remove_pointer_t<decltype(handler_for(&Interface::Invoke))>;
  return ComPtr<Interface>(new Made(std::forward<Function>(invoke)));
}

}  // namespace vantor::platform::win32
