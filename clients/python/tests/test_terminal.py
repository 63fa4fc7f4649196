import itertools
import os
import struct
import sys
import threading
import time

import pytest

from verdanix import Ack, NoTerminal, Panel, Quote, Table, Terminal, VerdanixError

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def panel_of(terminal: Terminal, fn: str, symbol: str) -> Panel:
    matches = [p for p in terminal.panels() if p.fn == fn and p.symbol == symbol]
    assert matches, f"no {symbol} {fn} panel in {terminal.panels()}"
    return matches[-1]


def is_number(value) -> bool:
    # JSON has one number type: a whole price reads back as an int.
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def png_size(data: bytes):
    assert data.startswith(PNG_SIGNATURE)
    return struct.unpack(">II", data[16:24])


def test_session_names_the_signed_in_user(terminal):
    session = terminal.session()
    assert session["user"] == "admin"
    assert session["live"] is True
    assert "md.BTC-USD" in session["entitlements"]


@pytest.mark.parametrize("line, ok, fn, symbol", [
    ("AAPL DES", True, "DES", "AAPL"),
    ("btc usd gp 1m", True, "GP", "BTC-USD"),
    ("ZZZZ QQ", False, "", ""),
])
def test_command_answers_with_the_acknowledgement(terminal, line, ok, fn, symbol):
    ack = terminal.command(line)
    assert isinstance(ack, Ack)
    assert (ack.ok, ack.fn, ack.symbol) == (ok, fn, symbol)
    if ok:
        panel_of(terminal, fn, symbol)


def test_a_command_is_marked_in_the_log(terminal):
    # The stream subscribes when it is first read, on its own thread; commands go until it has
    # seen two lines (the marked command and the gateway's answer to it).
    seen = []
    reader = threading.Thread(target=lambda: seen.extend(itertools.islice(terminal.log(), 2)),
                              daemon=True)
    reader.start()
    for _ in range(50):
        terminal.command("AAPL STAT")
        reader.join(0.2)
        if not reader.is_alive():
            break
    assert seen, "the log stream heard nothing"
    assert seen[0] == "⌁ AAPL STAT" or any(line.startswith("⌁ ") for line in seen), seen


def test_quotes_have_numbers_for_prices(terminal):
    quotes = terminal.quotes("BTC-USD")
    assert [q.symbol for q in quotes] == ["BTC-USD"]
    assert is_number(quotes[0].price) and quotes[0].price > 0
    assert quotes[0].bid <= quotes[0].ask


def test_subscribed_quotes_stream_in_time_order(terminal):
    stream = terminal.subscribe_quotes("BTC-USD")
    quotes = list(itertools.islice(stream, 3))
    stream.close()
    assert all(isinstance(q, Quote) and q.symbol == "BTC-USD" for q in quotes)
    assert [q.ts for q in quotes] == sorted(q.ts for q in quotes)


def test_the_monitor_table_holds_the_quoted_symbols(terminal):
    table = terminal.table("monitor")
    if isinstance(table, Table):
        columns, rows = table.columns, table.rows
    else:  # a DataFrame when pandas is installed
        columns, rows = list(table.columns), table.values.tolist()
    assert columns[:2] == ["SYMBOL", "LAST"]
    symbols = {row[0] for row in rows}
    assert "BTC-USD" in symbols
    assert all(is_number(row[1]) and row[1] > 0 for row in rows if row[0] == "BTC-USD")


def test_a_table_is_a_dataframe_with_pandas_and_a_table_without(terminal, monkeypatch):
    pandas = pytest.importorskip("pandas")
    frame = terminal.table("monitor")
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns)[:2] == ["SYMBOL", "LAST"]
    btc = frame[frame["SYMBOL"] == "BTC-USD"]
    assert len(btc) == 1 and float(btc["LAST"].iloc[0]) > 0
    # Without pandas the same rows come as a plain Table.
    monkeypatch.setitem(sys.modules, "pandas", None)
    table = terminal.table("monitor")
    assert isinstance(table, Table)
    assert table.columns == list(frame.columns)
    assert {row[0] for row in table.rows} == set(frame["SYMBOL"])


def test_a_panel_with_several_tables_gives_each(terminal):
    assert terminal.command("AAPL FA", new_panel=True).ok
    panel = panel_of(terminal, "FA", "AAPL")
    # The statements arrive from the data service a moment after the panel opens.
    for _ in range(100):
        try:
            first = terminal.call("panels.table", {"id": panel.id})
            if first["tables"] > 1 and first["rows"]:
                break
        except VerdanixError as refused:
            assert refused.code == -32006  # no table yet
        time.sleep(0.1)
    assert first["tables"] > 1
    second = terminal.table(panel, 1)
    rows = second.rows if isinstance(second, Table) else second.values.tolist()
    assert rows and all(is_number(v) for row in rows for v in row[1:])
    with pytest.raises(VerdanixError) as past:
        terminal.table(panel, first["tables"])
    assert past.value.code == -32602


@pytest.mark.parametrize("panel, code", [("no-such-panel", -32001), ("monitor", -32007)])
def test_refusals_carry_their_codes(terminal, panel, code):
    with pytest.raises(VerdanixError) as refused:
        terminal.chart_image(panel)
    assert refused.value.code == code
    assert refused.value.message


def test_a_chart_comes_as_png_bytes_or_a_file(terminal, tmp_path):
    assert terminal.command("AAPL GP 1Y", new_panel=True).ok
    panel = panel_of(terminal, "GP", "AAPL")
    width, height = png_size(terminal.chart_image(panel))
    assert width > 100 and height > 100
    saved = terminal.chart_image(panel, str(tmp_path / "gp.png"))
    assert os.path.isabs(saved)
    with open(saved, "rb") as f:
        assert png_size(f.read()) == (width, height)


def test_no_terminal_at_another_path(tmp_path):
    with pytest.raises(NoTerminal):
        Terminal(str(tmp_path / "api.sock"))
