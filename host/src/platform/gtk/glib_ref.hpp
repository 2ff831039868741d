#pragma once
// Owners of GLib, GObject and WebKit references: each gives its reference back when it goes, so
// no path can forget an unref or give one back twice. Copying a Ref takes another reference.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

namespace vantor::platform::gtk {

// How a type is referenced: GObject types by default, the boxed types below by their own calls.
template <class T>
struct RefCalls {
  static void ref(T* p) { g_object_ref(p); }
  static void unref(T* p) { g_object_unref(p); }
};
template <>
struct RefCalls<GBytes> {
  static void ref(GBytes* p) { g_bytes_ref(p); }
  static void unref(GBytes* p) { g_bytes_unref(p); }
};
template <>
struct RefCalls<GVariant> {
  static void ref(GVariant* p) { g_variant_ref(p); }
  static void unref(GVariant* p) { g_variant_unref(p); }
};
template <>
struct RefCalls<WebKitUserScript> {
  static void ref(WebKitUserScript* p) { webkit_user_script_ref(p); }
  static void unref(WebKitUserScript* p) { webkit_user_script_unref(p); }
};
template <>
struct RefCalls<WebKitScriptMessageReply> {
  static void ref(WebKitScriptMessageReply* p) { webkit_script_message_reply_ref(p); }
  static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};
template <>
struct RefCalls<WebKitApplicationInfo> {
  static void ref(WebKitApplicationInfo* p) { webkit_application_info_ref(p); }
  static void unref(WebKitApplicationInfo* p) { webkit_application_info_unref(p); }
};

template <class T>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller owns (what a *_new function returns).
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Takes a reference of its own to an object someone else owns.
  static Ref share(T* p) {
    if (p) RefCalls<T>::ref(p);
    return adopt(p);
  }

  Ref(const Ref& other) : p_(other.p_) {
    if (p_) RefCalls<T>::ref(p_);
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_) RefCalls<T>::unref(p_);
  }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Memory and errors GLib hands over to be freed, held alone.
struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorOwner = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace vantor::platform::gtk
