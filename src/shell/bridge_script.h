// The page's bridge object, installed by the web view before any script of
// the page runs, so that no event sent after a load starts is lost. The page's
// shell module finds it under window.__tavrek. A handler that throws must not
// keep the other handlers, or the events batched after it, from running.
#pragma once

namespace tavrek {

inline constexpr const char kBridgeScript[] = R"JS((() => {
  if (window.__tavrek) return;
  const handlers = new Map();
  const bridge = {
    handlers,
    emit(name, payload) {
      const set = handlers.get(name);
      if (!set) return;
      for (const h of [...set]) {
        try { h({ event: name, payload }); } catch (e) { console.error(e); }
      }
    },
  };
  Object.defineProperty(window, '__tavrek', { value: bridge, writable: false, configurable: false });
})();)JS";

// The name under which the page posts its commands:
// window.webkit.messageHandlers.tavrek.postMessage({cmd, args}).
inline constexpr const char kCommandChannel[] = "tavrek";

}  // namespace tavrek
