/*
 * Opens a short-lived Wayland connection of its own, asks which seats the compositor has and
 * closes it again. The registry listener binds each seat as it is announced, and the seat listener
 * raises a flag in the shared Seats record. Both run from within the two round trips, so the
 * record on the stack outlives their use of it.
 */
#include "screen/desktop/wayland_probe.hpp"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace keldoran {

namespace {

struct Seats {
  wl_registry* registry = nullptr;
  std::vector<wl_seat*> seats;
  bool keyboard = false;
};

void seat_capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  // Raised but never lowered: one seat with a keyboard is enough, whatever the other seats report.
  if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) static_cast<Seats*>(data)->keyboard = true;
}

void seat_name(void*, wl_seat*, const char*) {}

const wl_seat_listener seat_listener{seat_capabilities, seat_name};

void global_added(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto& found = *static_cast<Seats*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) != 0) return;
  // Version 1 already brings the capabilities event; the name event came with version 2, so
  // seat_name only fills its slot.
  auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  wl_seat_add_listener(seat, &seat_listener, data);
  found.seats.push_back(seat);
}

void global_removed(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registry_listener{global_added, global_removed};

}  // namespace

WaylandSeat probe_wayland_seat() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return WaylandSeat::unreachable;
  Seats found;
  found.registry = wl_display_get_registry(display);
  wl_registry_add_listener(found.registry, &registry_listener, &found);
  // The first round trip lists the globals, the second the seats' abilities.
  bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
  for (wl_seat* seat : found.seats) wl_seat_destroy(seat);
  wl_registry_destroy(found.registry);
  wl_display_disconnect(display);
  if (!answered) return WaylandSeat::unreachable;
  return found.keyboard ? WaylandSeat::keyboard : WaylandSeat::no_keyboard;
}

}  // namespace keldoran
