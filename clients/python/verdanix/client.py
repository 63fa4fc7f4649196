"""The client of the terminal's automation API: JSON-RPC 2.0, one JSON object per line, over
the Unix socket the terminal serves for its user only."""

from __future__ import annotations

import base64
import json
import os
import socket
from dataclasses import dataclass
from typing import Any, Dict, Iterator, List, Optional, Union

__all__ = ["Terminal", "VerdanixError", "NoTerminal", "Quote", "Ack", "Panel", "Alert", "Table",
           "default_socket_path"]


class VerdanixError(Exception):
    """The terminal refused a request; `code` is the JSON-RPC error code."""

    def __init__(self, code: int, message: str) -> None:
        super().__init__(message)
        self.code = code
        self.message = message


class NoTerminal(VerdanixError):
    """No running terminal answers at the socket (not started, or started with --no-api)."""

    def __init__(self, message: str) -> None:
        super().__init__(0, message)


@dataclass(frozen=True)
class Quote:
    """One quote; `ts` in epoch milliseconds."""

    symbol: str
    price: float
    bid: float
    ask: float
    ts: float
    source: str

    @classmethod
    def _of(cls, o: Dict[str, Any]) -> "Quote":
        # JSON has one number type: a whole price comes back as an int.
        return cls(o["symbol"], float(o["price"]), float(o["bid"]), float(o["ask"]),
                   float(o["ts"]), o.get("source", ""))


@dataclass(frozen=True)
class Ack:
    """The gateway's acknowledgement of a command."""

    command: str
    ok: bool
    message: str
    fn: str
    symbol: str
    range: str


@dataclass(frozen=True)
class Panel:
    """One open panel; `window` is 0 for the main window; `link_color` is the link colour's name
    as the tab's colour menu shows it, in lower case ("blue", "cyan", "violet", "magenta",
    "silver", "brown"), or None when the panel is not linked."""

    id: str
    fn: Optional[str]
    symbol: Optional[str]
    range: Optional[str]
    title: str
    window: int
    link_color: Optional[str]


@dataclass(frozen=True)
class Alert:
    """One firing of a price alert; `ts` in epoch milliseconds."""

    symbol: str
    op: str
    threshold: float
    price: float
    ts: float
    rule_id: float


@dataclass(frozen=True)
class Table:
    """A panel's table without pandas: column titles and rows of typed values (numbers as
    numbers, times as epoch ms, a missing value as None)."""

    columns: List[str]
    rows: List[List[Any]]


def default_socket_path() -> str:
    """$XDG_RUNTIME_DIR/verdanix/api.sock, or $VERDANIX_API_SOCKET when set."""
    override = os.environ.get("VERDANIX_API_SOCKET")
    if override:
        return override
    runtime = os.environ.get("XDG_RUNTIME_DIR") or f"/tmp/runtime-{os.environ.get('USER', 'root')}"
    return os.path.join(runtime, "verdanix", "api.sock")


class _Connection:
    """One socket to the terminal: requests in order, notifications kept aside."""

    def __init__(self, path: str, timeout: Optional[float]) -> None:
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._sock.settimeout(timeout)
        try:
            self._sock.connect(path)
        except OSError as e:
            self._sock.close()
            raise NoTerminal(f"no running terminal at {path}: {e.strerror or e}") from None
        self._file = self._sock.makefile("rb")
        self._next_id = 0
        self._notes: List[Dict[str, Any]] = []

    def close(self) -> None:
        self._file.close()
        self._sock.close()

    def _read(self) -> Dict[str, Any]:
        line = self._file.readline()
        if not line:
            raise NoTerminal("the terminal closed the connection")
        return json.loads(line)

    def call(self, method: str, params: Optional[Dict[str, Any]] = None) -> Any:
        self._next_id += 1
        request: Dict[str, Any] = {"jsonrpc": "2.0", "id": self._next_id, "method": method}
        if params:
            request["params"] = params
        self._sock.sendall(json.dumps(request).encode() + b"\n")
        while True:
            message = self._read()
            if "method" in message:
                self._notes.append(message)
                continue
            if "error" in message:
                error = message["error"]
                raise VerdanixError(error.get("code", 0), error.get("message", "refused"))
            return message.get("result")

    def notifications(self, method: str) -> Iterator[Dict[str, Any]]:
        while True:
            message = self._notes.pop(0) if self._notes else self._read()
            if message.get("method") == method:
                yield message.get("params", {})


class Terminal:
    """The running terminal. Connects at once; raises NoTerminal when none answers.

    Use as a context manager, or call close(). Streams (subscribe_quotes, alerts, log) open a
    connection of their own, so requests on this one go on meanwhile.
    """

    def __init__(self, path: Optional[str] = None, timeout: Optional[float] = 30.0) -> None:
        self.path = path or default_socket_path()
        self.timeout = timeout
        self._conn = _Connection(self.path, timeout)

    def close(self) -> None:
        self._conn.close()

    def __enter__(self) -> "Terminal":
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def call(self, method: str, params: Optional[Dict[str, Any]] = None) -> Any:
        """Any method of the API; returns its result or raises VerdanixError."""
        return self._conn.call(method, params)

    def session(self) -> Dict[str, Any]:
        """The user, display name, entitlements and connection state."""
        return self.call("session.info")

    def command(self, line: str, new_panel: bool = False) -> Ack:
        """Runs a command line as the command bar does. A command the gateway does not accept
        comes back with ok False; a disconnected gateway raises VerdanixError."""
        params: Dict[str, Any] = {"line": line}
        if new_panel:
            params["newPanel"] = True
        r = self.call("command", params)
        return Ack(r["command"], r["ok"], r["message"], r["fn"], r["symbol"], r["range"])

    def quotes(self, *symbols: str) -> List[Quote]:
        """The current quotes of `symbols`, or of every symbol when none is named."""
        params = {"symbols": list(symbols)} if symbols else None
        return [Quote._of(q) for q in self.call("quotes.snapshot", params)["quotes"]]

    def subscribe_quotes(self, *symbols: str) -> Iterator[Quote]:
        """Quotes as they change (at most one per symbol every 100 ms), the current one first;
        every symbol when none is named. Close the iterator (or leave the loop) to stop."""
        conn = _Connection(self.path, None)
        try:
            conn.call("quotes.subscribe", {"symbols": list(symbols)} if symbols else None)
            for q in conn.notifications("quote"):
                yield Quote._of(q)
        finally:
            conn.close()

    def panels(self) -> List[Panel]:
        """The open panels; the market monitor is the panel "monitor"."""
        return [Panel(p["id"], p.get("fn"), p.get("symbol"), p.get("range"), p.get("title", ""),
                      p.get("window", 0), p.get("linkColor"))
                for p in self.call("panels.list")["panels"]]

    def table(self, panel: Union[str, Panel], index: int = 0) -> Any:
        """The table a panel shows (its `index`-th, top first, when it shows several): a pandas
        DataFrame when pandas is installed, else a Table."""
        r = self.call("panels.table",
                      {"id": panel.id if isinstance(panel, Panel) else panel, "index": index})
        try:
            import pandas  # type: ignore[import-not-found]
        except ImportError:
            return Table(r["columns"], r["rows"])
        return pandas.DataFrame(r["rows"], columns=r["columns"])

    def chart_image(self, panel: Union[str, Panel], path: Optional[str] = None) -> Union[bytes, str]:
        """The panel's chart as PNG bytes, or saved at `path` (the absolute path is returned)."""
        params: Dict[str, Any] = {"id": panel.id if isinstance(panel, Panel) else panel}
        if path is not None:
            params["path"] = os.path.abspath(path)
            return self.call("chart.image", params)["path"]
        return base64.b64decode(self.call("chart.image", params)["png"])

    def alerts(self) -> Iterator[Alert]:
        """The alerts that fire from now on."""
        conn = _Connection(self.path, None)
        try:
            conn.call("alerts.subscribe")
            for a in conn.notifications("alert"):
                yield Alert(a["symbol"], a["op"], a["threshold"], a["price"], a["ts"], a["ruleId"])
        finally:
            conn.close()

    def log(self) -> Iterator[str]:
        """The lines of the command log as they are written."""
        conn = _Connection(self.path, None)
        try:
            conn.call("log.subscribe")
            for entry in conn.notifications("log"):
                yield entry["line"]
        finally:
            conn.close()
