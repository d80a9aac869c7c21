// The slot of one service that a lower library calls and a higher one (or a test) installs: the
// null service stands until a real one is installed. Every service of the program is installed the
// same way:
//
//   Service* SetXService(Service* service);  // returns the one installed before, nullptr when
//                                            // the null service stood; nullptr puts it back
//
// The installer keeps ownership of what it installs. `Service` is a class or a function type (a
// slot of `int(int)` holds a function pointer).
#pragma once

#include <utility>

template <class Service>
class ServiceSlot {
 public:
  constexpr explicit ServiceSlot(Service& null) : null_(&null) {}
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;

  // The installed service, or the null one.
  Service& Get() const { return installed_ ? *installed_ : *null_; }
  Service* Install(Service* service) { return std::exchange(installed_, service); }

 private:
  Service* null_;
  Service* installed_ = nullptr;
};

// True while a real service stands in the slot of the setter (looked at through the setter, so
// that the slot itself stays private to its library).
template <class Service>
bool HasInstalledService(Service* (*set)(Service*)) {
  Service* current = set(nullptr);
  set(current);
  return current != nullptr;
}
