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

// The same for a service held by one object (a score store's partner, layout or chord editing):
//   ScopedStoreService partner(SetStorePartner, store, &bridge);
template <class Service, class Owner>
class ScopedStoreService {
 public:
  using Setter = Service* (*)(Owner*, Service*);
  ScopedStoreService(Setter set, Owner* owner, std::type_identity_t<Service>* service)
      : set_(set), owner_(owner), previous_(set(owner, service)) {}
  ~ScopedStoreService() { set_(owner_, previous_); }
  ScopedStoreService(const ScopedStoreService&) = delete;
  ScopedStoreService& operator=(const ScopedStoreService&) = delete;

 private:
  Setter set_;
  Owner* owner_;
  Service* previous_;
};
