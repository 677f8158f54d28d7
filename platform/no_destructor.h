#pragma once
// NoDestructor<T>: a process-wide object that is built on first use and never destroyed,
// so that detached threads still running while the process exits never reach a destroyed
// table. Internal to platform/.

#include <new>
#include <utility>

namespace os2::internal {

template <typename T>
class NoDestructor {
 public:
  template <typename... Args>
  explicit NoDestructor(Args&&... args) {
    new (Storage) T(std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  T& operator*() { return *Get(); }
  T* operator->() { return Get(); }

 private:
  T* Get() { return std::launder(reinterpret_cast<T*>(Storage)); }
  alignas(T) unsigned char Storage[sizeof(T)];
};

}  // namespace os2::internal
