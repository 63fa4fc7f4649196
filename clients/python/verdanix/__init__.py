"""Drive the running Verdanix terminal from Python.

>>> from verdanix import Terminal
>>> t = Terminal()
>>> t.command("AAPL GP 1Y").ok
True
"""

from .client import (
    Ack,
    Alert,
    NoTerminal,
    Panel,
    Quote,
    Table,
    Terminal,
    VerdanixError,
    default_socket_path,
)

__all__ = [
    "Ack",
    "Alert",
    "NoTerminal",
    "Panel",
    "Quote",
    "Table",
    "Terminal",
    "VerdanixError",
    "default_socket_path",
]
__version__ = "0.1.3"
