#!/usr/bin/python3
"""Runs the Orca screen reader with a speech server that speaks nothing and
records every utterance instead: a JSON object a line ({"kind": "speak",
"text": ...}; "character" and "key" for single characters and keys),
flushed at once.

Usage: orca_recorder.py <utterances file>

The screen-reader test (screen_reader_test.js) starts it on a display, a
session bus and an accessibility bus of its own, with HOME and the XDG
folders of its own, so that it shares no settings with a user's Orca. It is
Orca's own start-up less two steps: the check for another Orca of the same
user (each run here has buses of its own, so they cannot meet) and the
process name "orca", so that a user's `orca` does not see this one either.
Orca's debug file is block-buffered; this file is not, so the test can wait
for an utterance as it comes.
"""
import json
import os
import sys

# Debian's Orca, as /usr/bin/orca finds it.
sys.path.insert(1, "/usr/lib/python3/dist-packages")

from orca import speech  # noqa: E402
from orca import speechserver  # noqa: E402

out = open(sys.argv[1], "a", encoding="utf-8")


def record(kind, text):
    out.write(json.dumps({"kind": kind, "text": text}, ensure_ascii=False) + "\n")
    out.flush()


class Recorder(speechserver.SpeechServer):
    """Where Orca hands its speech to a synthesizer."""

    def getInfo(self):
        return ["Recorder", "recorder"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        if text:
            record("speak", text)

    def speakCharacter(self, character, acss=None):
        record("character", character)

    def speakKeyEvent(self, event, acss=None):
        record("key", event.getKeyName())

    def sayAll(self, utteranceIterator, progressCallback):
        for context, _acss in utteranceIterator:
            record("speak", context.utterance)
            progressCallback(context, speechserver.SayAllContext.COMPLETED)


recorder = Recorder()


def use_recorder(_module_name, _info):
    speech._speechserver = recorder


speech._initSpeechServer = use_recorder


def main():
    from orca import debug, orca

    # With TRENVIK_ORCA_DEBUG set, Orca's own debug output goes to that
    # file, a line at a time (its --debug-file is block-buffered, and lost
    # when the process is killed).
    if os.environ.get("TRENVIK_ORCA_DEBUG"):
        debug.debugLevel = debug.LEVEL_ALL
        debug.eventDebugLevel = debug.LEVEL_ALL
        debug.debugFile = open(os.environ["TRENVIK_ORCA_DEBUG"], "w", buffering=1, encoding="utf-8")

    manager = orca.getSettingsManager()
    manager.activate(None, {"enableSpeech": True, "enableBraille": False, "enableSound": False})
    sys.path.insert(0, manager.getPrefsDir())
    status = orca.main()
    return status


if __name__ == "__main__":
    # Orca installs its own SIGTERM handler, on which it may not act while
    # idle: the test ends this process with SIGKILL.
    sys.exit(main())
