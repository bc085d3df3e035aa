// Values that many drawing calls of a page hold at once (an image's pixels, a clip's region):
// copying one copies a reference, and a holder that changes a value others share gets a copy
// of its own first, so that no other holder sees the change.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vq::host {

template <typename T>
class Shared {
 public:
  Shared() = default;
  Shared(T value) : value_(std::make_shared<T>(std::move(value))) {}

  const T& get() const { return value_ != nullptr ? *value_ : Empty(); }
  const T& operator*() const { return get(); }
  const T* operator->() const { return &get(); }
  operator const T&() const { return get(); }

  // The value to change, this holder's alone. What it refers to stays this holder's only
  // until the holder is next copied: change it before handing the value on.
  T& Edit() {
    if (value_ == nullptr) {
      value_ = std::make_shared<T>();
    } else if (value_.use_count() > 1) {
      value_ = std::make_shared<T>(*value_);
    }
    return *value_;
  }

  // Whether both hold the very same value (not merely equal ones); two empty holders do.
  bool SharesWith(const Shared& other) const { return value_ == other.value_; }

  // What keeps the value alive, to tell it apart from every other value while it is kept;
  // null for a holder that never held one.
  std::shared_ptr<const void> Owner() const { return value_; }

  // Refers to a value without keeping it alive: Held() is the value while a holder has it,
  // else an empty holder.
  class Watch {
   public:
    explicit Watch(const Shared& shared) : value_(shared.value_) {}
    Shared Held() const {
      Shared held;
      held.value_ = value_.lock();
      return held;
    }

   private:
    std::weak_ptr<T> value_;
  };

 private:
  static const T& Empty() {
    static const T empty{};
    return empty;
  }

  std::shared_ptr<T> value_;
};

// A shared vector that reads and is filled like a std::vector. Reading never copies; the
// writable data() copies it first when it is shared, and assign() starts a buffer of its own.
template <typename E>
class SharedVector : public Shared<std::vector<E>> {
 public:
  using Base = Shared<std::vector<E>>;
  using value_type = E;
  using const_iterator = typename std::vector<E>::const_iterator;

  SharedVector() = default;
  SharedVector(std::vector<E> values) : Base(std::move(values)) {}

  size_t size() const { return this->get().size(); }
  bool empty() const { return this->get().empty(); }
  const E* data() const { return this->get().data(); }
  E* data() { return this->Edit().data(); }
  const_iterator begin() const { return this->get().begin(); }
  const_iterator end() const { return this->get().end(); }
  const E& operator[](size_t i) const { return this->get()[i]; }

  // A buffer of its own, whatever was shared: nothing of the old one is copied.
  void assign(size_t count, const E& value) { *this = SharedVector(std::vector<E>(count, value)); }
  template <typename It>
  void assign(It first, It last) {
    *this = SharedVector(std::vector<E>(first, last));
  }
};

}  // namespace vq::host
