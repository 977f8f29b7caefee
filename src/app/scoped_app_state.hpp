// Puts the app's single-instance state back to that of a fresh process, on entry and again on exit, for
// runs that start the app more than once in one process (tests, benchmarks). Hold one for as long as the
// engine that runs the app, and make it outlive that engine.
//
// It forgets the bridge, the ad facade, the language manager and the page framework's manager (their next
// access creates new ones with the platform and the stored callbacks of a first start) and the published
// controller. The HTTP helper's instance needs no reset: it is cleared with its component and is never
// taken from another engine's tree.
#pragma once

class ScopedAppState {
 public:
  ScopedAppState();
  ~ScopedAppState();
  ScopedAppState(const ScopedAppState&) = delete;
  ScopedAppState& operator=(const ScopedAppState&) = delete;
};
