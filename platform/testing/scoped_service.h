// Installs a service for the life of the object and puts the previous one back:
//   FakeBridge bridge;
//   ScopedService scoped(SetScorePlaybackBridge, &bridge);
#pragma once

#include <type_traits>

template <class Service>
class ScopedService {
 public:
  using Setter = Service* (*)(Service*);
  ScopedService(Setter set, std::type_identity_t<Service>* service) : set_(set), previous_(set(service)) {}
  ~ScopedService() { set_(previous_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Setter set_;
  Service* previous_;
};
