#pragma once
// One visitor made of one handler per alternative of a std::variant, for
// std::visit. Every alternative needs a handler taking exactly its own type:
// one that has none picks the deleted catch-all below rather than a handler
// it would convert to, so a variant that gains an alternative does not
// compile until each visit over it handles the new one.
//
//   std::visit(Overloaded{[](const Ping& ping) { ... }, [](const Pong& pong) { ... }}, message);

namespace kelvane {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
    // An alternative without a handler of its own ends here, at compile time.
    template <class Unhandled>
    void operator()(const Unhandled&) const = delete;
};

template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace kelvane
