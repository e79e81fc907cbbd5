// Managed state: one value per type for the life of the shell, looked up by
// the commands that need it. A missing value is an error, never a crash.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace tobrek::platform {

class ManagedState {
public:
  // Registers the value of type T. The first registration counts; a second
  // one is refused (false) and the value already held stays.
  template <typename T> bool manage(T value) {
    std::lock_guard lock(mutex_);
    return values_.try_emplace(typeid(T), std::make_shared<T>(std::move(value))).second;
  }

  // The value of type T, shared so it outlives a lookup racing with the end
  // of the program. Values are never replaced, so the pointer stays valid.
  template <typename T> std::expected<std::shared_ptr<T>, std::string> get() const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(typeid(T));
    if (it == values_.end())
      return std::unexpected(std::string("state not managed: ") + typeid(T).name());
    return std::static_pointer_cast<T>(it->second);
  }

  template <typename T> bool has() const {
    std::lock_guard lock(mutex_);
    return values_.contains(typeid(T));
  }

private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

} // namespace tobrek::platform
