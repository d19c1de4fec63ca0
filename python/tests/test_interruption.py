"""Ctrl-C during a transfer stops it between two calls as the command's does: the
finished calls are kept, impexp.Interrupted (a KeyboardInterrupt) carries the result of
the rows done, and the same call again finishes the job."""
import os
import signal
import threading
import time

import pytest

import impexp


def finish_and_check(source, target, first):
    """Completes an interrupted transfer and checks the two runs add up."""
    assert first.interrupted
    done = first.counts["total"]
    assert 0 < done["created"] == len(first.rows)
    second = impexp.transfer(source, target, 1)
    assert not second.interrupted
    total = second.counts["total"]
    assert total["failed"] == 0
    # What the first run wrote is kept: the second finds it present.
    assert total["present"] >= done["created"]
    assert total["created"] + total["present"] == len(second.rows)
    assert impexp.verify(source, target, 1).ok
    return second


def test_keyboard_interrupt_from_the_progress_callback_stops_and_a_second_call_finishes(
        large_source, new_target):
    target = new_target()
    calls = []

    def progress(kind, done, total):
        calls.append((kind, done, total))
        raise KeyboardInterrupt

    with pytest.raises(impexp.Interrupted) as stopped:
        impexp.transfer(large_source, target, 1, progress=progress)
    assert isinstance(stopped.value, KeyboardInterrupt)
    assert len(calls) == 1
    kind, done, total = calls[0]
    assert isinstance(kind, str) and 0 < done < total
    second = finish_and_check(large_source, target, stopped.value.result)
    assert len(second.rows) == total


def test_sigint_during_the_run_stops_it_between_two_calls(large_source, new_target):
    target = new_target()
    progress_calls = []

    def send_sigint():
        time.sleep(0.05)  # the run is back in the engine, without the GIL
        os.kill(os.getpid(), signal.SIGINT)

    def progress(kind, done, total):
        if not progress_calls:
            threading.Thread(target=send_sigint).start()
        progress_calls.append(done)

    with pytest.raises(impexp.Interrupted) as stopped:
        impexp.transfer(large_source, target, 1, progress=progress)
    # Progress comes a few times a second, not once per row.
    assert len(progress_calls) < 20
    finish_and_check(large_source, target, stopped.value.result)


def test_another_exception_from_the_callback_stops_the_run_and_passes_on(
        source, new_target):
    def progress(kind, done, total):
        raise ValueError("stop here")

    target = new_target()
    with pytest.raises(ValueError, match="stop here"):
        impexp.transfer(source, target, 1, progress=progress)
    assert impexp.transfer(source, target, 1).counts["total"]["present"] > 0
