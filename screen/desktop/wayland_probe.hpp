#pragma once

namespace keldoran {

enum class WaylandSeat { keyboard, no_keyboard, unreachable };

// Whether the compositor named by WAYLAND_DISPLAY offers a keyboard. The
// viewer cannot end without one, and SDL's start-up crashes on a compositor
// with no seat at all, so it is asked before SDL is.
WaylandSeat probe_wayland_seat();

}  // namespace keldoran
