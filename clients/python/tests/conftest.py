"""The tests talk to a real, signed-in terminal: tests/api/python-session.sh starts one under
Xvfb against the sandbox and names its socket in VERDANIX_API_SOCKET."""

import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

from verdanix import Terminal  # noqa: E402


@pytest.fixture
def terminal():
    if not os.environ.get("VERDANIX_API_SOCKET"):
        pytest.skip("no terminal: run through tests/api/python-session.sh")
    with Terminal() as t:
        yield t
