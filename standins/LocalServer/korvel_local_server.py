#!/usr/bin/env python3
"""A stand-in for the maker's local server and plug-in server, for tests.

It listens for WebSocket connections on loopback, writes the address and port it listens
on into a settings file as the real servers do, checks every request text with
json.loads (an object with a string "action" and, when present, a string "request_id"),
logs it, and
answers from a table keyed by action.

Table (a JSON object, --table FILE; the built-in one answers the two pings):
  key:   "<action>:<first element of args>", "<action>:<first element of folder>" or
         "<action>", tried in that order
  entry: {"results": any, "error_code": int, "request_id": text or null (null: left
         out; absent: the request's own id), "omit_error_code": bool, "raw": text (sent
         as it stands instead), "series": [entry, ...] (several replies), "delay_ms": int}
  A request whose action is not in the table gets {"results": null, "error_code": -404}.

Modes (--mode, or the request {"action": "standin.mode", "args": [mode]}):
  answer   answers from the table
  reject   refuses the WebSocket handshake with 403
  close    closes the connection (close frame 1011) when a request arrives
  drop     drops the TCP connection when a request arrives
  silent   accepts and reads requests and never answers

Log (--log FILE): one JSON object a line: {"handshake": {...}} for every handshake and
{"request": text, "valid": bool} for every message received.

The process ends when its parent ends, after --max-seconds, or on SIGTERM.
"""
import argparse
import asyncio
import http
import json
import os
import sys

import websockets

DEFAULT_TABLE = {
    "kls.ping": {"results": "pong"},
    "kps.ping": {"results": "pong"},
    "kls.error": {"results": None, "error_code": -1},
    "kps.error": {"results": None, "error_code": -1},
}


class State:
    def __init__(self, args):
        self.mode = args.mode
        self.table = dict(DEFAULT_TABLE)
        if args.table:
            with open(args.table, encoding="utf-8") as f:
                self.table.update(json.load(f))
        self.log_path = args.log

    def log(self, record):
        if not self.log_path:
            return
        with open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
            f.flush()


def write_settings(path, kind, host, port):
    keys = ("dravik_url", "dravik_port") if kind == "local" else ("url", "port")
    settings = {keys[0]: host, keys[1]: port, "pid": os.getpid()}
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temp = path + ".tmp%d" % os.getpid()
    with open(temp, "w", encoding="utf-8") as f:
        json.dump(settings, f)
    os.replace(temp, path)  # readers never see half a file


def check_request(text):
    try:
        request = json.loads(text)
    except (ValueError, TypeError):
        return None
    if not isinstance(request, dict):
        return None
    if not isinstance(request.get("action"), str):
        return None
    if "request_id" in request and not isinstance(request["request_id"], str):
        return None
    return request


def lookup(state, request):
    action = request["action"]
    keys = []
    for member in ("args", "folder"):
        value = request.get(member)
        if isinstance(value, list) and value:
            keys.append("%s:%s" % (action, value[0]))
    keys.append(action)
    for key in keys:
        if key in state.table:
            return state.table[key]
    return {"results": None, "error_code": -404}


def reply_text(entry, request):
    if "raw" in entry:
        return entry["raw"]
    reply = {"results": entry.get("results")}
    if not entry.get("omit_error_code"):
        reply["error_code"] = entry.get("error_code", 0)
    if "request_id" in entry:
        if entry["request_id"] is not None:
            reply["request_id"] = entry["request_id"]
    elif "request_id" in request:
        reply["request_id"] = request["request_id"]
    if "last" in entry:
        reply["last"] = entry["last"]
    return json.dumps(reply)


async def serve(args):
    state = State(args)

    async def process_request(path, headers):
        state.log({"handshake": {"path": path, "host": headers.get("Host"), "user_agent": headers.get("User-Agent")}})
        if state.mode == "reject":
            return (http.HTTPStatus.FORBIDDEN, [], b"refused\n")
        return None

    async def handler(ws, path=None):
        try:
            await answer(ws)
        except websockets.exceptions.ConnectionClosed:
            pass  # the client went away (a time-out of its own, or its end)

    async def answer(ws):
        async for text in ws:
            if isinstance(text, bytes):
                text = text.decode("utf-8", "replace")
            request = check_request(text)
            state.log({"request": text, "valid": request is not None})
            if state.mode == "silent":
                continue
            if state.mode == "close":
                await ws.close(1011, "closing mid-stream")
                return
            if state.mode == "drop":
                ws.transport.abort()
                return
            if request is None:
                await ws.send(json.dumps({"results": None, "error_code": -32700}))
                continue
            if request["action"] == "standin.mode":
                state.mode = request.get("args", ["answer"])[0]
                await ws.send(json.dumps({"results": "ok", "error_code": 0, "request_id": request.get("request_id")}))
                continue
            entry = lookup(state, request)
            for part in entry.get("series", [entry]):
                if part.get("delay_ms"):
                    await asyncio.sleep(part["delay_ms"] / 1000.0)
                await ws.send(reply_text(part, request))

    server = await websockets.serve(handler, args.host, args.port, process_request=process_request,
                                    max_size=None, ping_interval=None)
    port = server.sockets[0].getsockname()[1]
    if args.settings:
        write_settings(args.settings, args.kind, args.host, port)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(args.port_file + ".tmp", args.port_file)

    parent = os.getppid()
    loop = asyncio.get_running_loop()
    deadline = loop.time() + args.max_seconds
    while loop.time() < deadline and os.getppid() == parent:
        await asyncio.sleep(0.2)
    server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    parser.add_argument("--kind", choices=("local", "plugin"), default="local")
    parser.add_argument("--settings", help="the settings file to write once listening")
    parser.add_argument("--port-file", help="a file that receives the port once listening")
    parser.add_argument("--mode", choices=("answer", "reject", "close", "drop", "silent"), default="answer")
    parser.add_argument("--table")
    parser.add_argument("--log")
    parser.add_argument("--max-seconds", type=float, default=300.0)
    args = parser.parse_args()
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
