#!/usr/bin/python3
# A pinyin-like input method engine for the GUI tests, registered with the running ibus daemon
# and made its global engine: the letters of a word it knows compose (shown as a candidate),
# Space commits the word's Chinese text, every other key goes to the program as it is. Each
# place the program gives for its caret is appended to the file named by the first argument
# ("x y w h", screen coordinates); "ready" is written to it once the engine is active.
import sys

import gi

gi.require_version("IBus", "1.0")
from gi.repository import GLib, GObject, IBus  # noqa: E402

WORDS = {"zhongwen": "中文"}
places = open(sys.argv[1], "a", buffering=1)


class TestEngine(IBus.Engine):
    __gtype_name__ = "HgTestEngine"

    def __init__(self):
        super().__init__()
        self.typed = ""
        self.table = IBus.LookupTable.new(5, 0, True, True)

    def _show(self):
        self.table.clear()
        for word, text in WORDS.items():
            if word.startswith(self.typed):
                self.table.append_candidate(IBus.Text.new_from_string(text))
        self.update_lookup_table(self.table, bool(self.typed))
        self.update_auxiliary_text(IBus.Text.new_from_string(self.typed), bool(self.typed))

    def do_process_key_event(self, keyval, keycode, state):
        if state & IBus.ModifierType.RELEASE_MASK:
            return bool(self.typed)
        if state & (IBus.ModifierType.CONTROL_MASK | IBus.ModifierType.MOD1_MASK):
            return False
        ch = chr(keyval) if 0x20 <= keyval < 0x7F else ""
        if ch.isalpha() and ch.islower() and any(w.startswith(self.typed + ch) for w in WORDS):
            self.typed += ch
            self._show()
            return True
        if keyval == IBus.KEY_space and self.typed in WORDS:
            text = WORDS[self.typed]
            self.typed = ""
            self._show()
            self.commit_text(IBus.Text.new_from_string(text))
            return True
        if self.typed:
            # A word it does not know: the letters as they were typed, then the key itself.
            typed, self.typed = self.typed, ""
            self._show()
            self.commit_text(IBus.Text.new_from_string(typed))
        return False

    def do_set_cursor_location(self, x, y, w, h):
        places.write("%d %d %d %d\n" % (x, y, w, h))

    def do_focus_out(self):
        self.typed = ""
        self._show()

    def do_reset(self):
        self.typed = ""
        self._show()


def main():
    IBus.init()
    bus = IBus.Bus()
    if not bus.is_connected():
        sys.exit("no ibus daemon")
    factory = IBus.Factory.new(bus.get_connection())
    factory.add_engine("hgtest", GObject.type_from_name("HgTestEngine"))
    component = IBus.Component.new("org.hallgate.TestEngine", "test engine", "1.0", "", "", "", "", "")
    component.add_engine(IBus.EngineDesc.new("hgtest", "test", "test", "zh", "", "", "", "us"))
    bus.register_component(component)
    loop = GLib.MainLoop()

    def engine_set(bus, result):
        # The daemon asks this process's factory for the engine meanwhile: the loop must run.
        if bus.set_global_engine_async_finish(result):
            places.write("ready\n")
        else:
            print("the engine could not be made the global one", file=sys.stderr)
            loop.quit()

    bus.set_global_engine_async("hgtest", -1, None, engine_set)
    bus.connect("disconnected", lambda *_: loop.quit())
    loop.run()


main()
