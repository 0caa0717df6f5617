#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

// Work on copies, commit on success: `work` is called with copies of the shared objects, and
// the copies replace the shared objects only when it returns without throwing (and, when it
// returns a value, when that value tests true). A failed command leaves them as they were.
// Returns what `work` returned.
template <typename Work, typename... Shared>
decltype(auto) WorkOnCopies(Work &&work, Shared &...shared) {
    std::tuple<Shared...> copies(shared...);
    using Result = decltype(std::apply(work, copies));
    if constexpr (std::is_void_v<Result>) {
        std::apply(std::forward<Work>(work), copies);
        std::tie(shared...) = std::move(copies);
    } else {
        Result result = std::apply(std::forward<Work>(work), copies);
        if (result)
            std::tie(shared...) = std::move(copies);
        return result;
    }
}
