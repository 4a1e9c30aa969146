#!/usr/bin/python3
"""Runs a GStreamer pipeline to its end and prints, on one line, the frames its
video sink (named "sink") actually rendered and the CPU seconds the process
used while it played (start-up and teardown left out).

    bench/reference_pipeline.py '<gst-launch pipeline description>'
"""
import resource
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def main():
    Gst.init(None)
    pipeline = Gst.parse_launch(sys.argv[1])
    sink = pipeline.get_by_name("sink")
    loop = GLib.MainLoop()
    bus = pipeline.get_bus()
    bus.add_signal_watch()
    failed = []

    def on_message(_bus, message):
        if message.type == Gst.MessageType.EOS:
            loop.quit()
        elif message.type == Gst.MessageType.ERROR:
            failed.append(message.parse_error()[0].message)
            loop.quit()

    bus.connect("message", on_message)
    start = cpu_seconds()
    pipeline.set_state(Gst.State.PLAYING)
    loop.run()
    used = cpu_seconds() - start
    stats = sink.get_property("stats")
    pipeline.set_state(Gst.State.NULL)
    if failed:
        sys.exit("pipeline failed: " + failed[0])
    print(stats.get_value("rendered"), stats.get_value("dropped"), f"{used:.3f}")


main()
