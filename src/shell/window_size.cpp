#include "shell/window_size.h"

#include <algorithm>

namespace shell {

PixelSize first_window_size(manifest::WindowSpec const& spec, PixelSize work_area)
{
    auto const fit = [](double wanted, int room, double minimum) {
        auto const size = static_cast<int>(wanted);
        // A monitor that reports no work area leaves the size as it is.
        auto const fitted = room > 0 ? std::min(size, room) : size;
        return std::max(fitted, static_cast<int>(minimum));
    };
    auto const minimum = spec.min_size.value_or(manifest::Size {});
    return { fit(spec.width, work_area.width, minimum.width), fit(spec.height, work_area.height, minimum.height) };
}

} // namespace shell
