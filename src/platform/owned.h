// One object made on the heap and deleted with its holder: the State record
// of a platform, too large for the caller's stack. The image links no part
// of the C++ library that needs compiled code, so it has no std::unique_ptr;
// this is the little of one that the platforms need.
#pragma once

namespace sfx {

template <class T>
class Owned {
 public:
  // Makes the object, as `new T` does: a process that cannot have it ends.
  Owned() : object_(new T) {}
  ~Owned() { delete object_; }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  T* get() const { return object_; }

 private:
  T* object_;
};

}  // namespace sfx
