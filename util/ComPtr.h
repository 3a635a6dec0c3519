// Owner of one reference to a COM interface: Release on destruction.
#pragma once

#include <unknwn.h>

template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  // Takes over the caller's reference; there is no AddRef.
  explicit ComPtr(T* p) noexcept : p_(p) {}
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : p_(other.release()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // Hands the reference to the caller, who must now release it.
  T* release() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  // The new pointer is stored before the old one is released, so code run by that Release already
  // sees the new state. Passing the pointer already held needs a second reference.
  void reset(T* p = nullptr) noexcept {
    T* old = p_;
    p_ = p;
    if (old) old->Release();
  }
  // For CoCreateInstance and QueryInterface.
  void** put() noexcept {
    // Drops the held reference first, or the callee's write would overwrite and leak it.
    reset();
    return reinterpret_cast<void**>(&p_);
  }

 private:
  T* p_ = nullptr;
};
