#!/usr/bin/env python3
"""Signs requests with botocore, an independent SigV4 signer, for the tests of our signatures.

Reads a JSON list of requests on standard input:
  {"method", "url", "headers": {} or [[name, value], ...], "body" (or "bodyHex"), "service",
   "region", "key", "secret", "token", "presign": seconds or 0, "time": "YYYYMMDDTHHMMSSZ"
   (optional; the current time without it)}
and writes the signed requests as a JSON list: {"url", "headers": [[name, value], ...]}.
"""
import datetime
import json
import sys
import types

import botocore.auth
from botocore.auth import S3SigV4Auth, S3SigV4QueryAuth, SigV4Auth, SigV4QueryAuth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

FIXED = [None]


class FixedDateTime(datetime.datetime):
    @classmethod
    def utcnow(cls):
        return FIXED[0] or datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)


# The signers read the time through their module's "datetime" name or, in later releases,
# get_current_datetime(): both give the fixed time when a request names one.
clock = types.SimpleNamespace(**{name: getattr(datetime, name) for name in dir(datetime)
                                 if not name.startswith("__")})
clock.datetime = FixedDateTime
botocore.auth.datetime = clock
if hasattr(botocore.auth, "get_current_datetime"):
    botocore.auth.get_current_datetime = lambda *args, **kwargs: FixedDateTime.utcnow()


def sign(case):
    FIXED[0] = (datetime.datetime.strptime(case["time"], "%Y%m%dT%H%M%SZ")
                if case.get("time") else None)
    credentials = Credentials(case["key"], case["secret"], case.get("token") or None)
    body = (bytes.fromhex(case["bodyHex"]) if "bodyHex" in case
            else case.get("body", "").encode("utf-8"))
    request = AWSRequest(method=case["method"], url=case["url"], data=body)
    headers = case.get("headers", {})
    for name, value in (headers.items() if isinstance(headers, dict) else headers):
        request.headers[name] = value
    s3 = case["service"] == "s3"
    if case.get("presign"):
        auth = (S3SigV4QueryAuth if s3 else SigV4QueryAuth)(
            credentials, case["service"], case["region"], expires=case["presign"])
    else:
        auth = (S3SigV4Auth if s3 else SigV4Auth)(credentials, case["service"], case["region"])
    auth.add_auth(request)
    prepared = request.prepare()
    headers = [[name, value if isinstance(value, str) else value.decode()]
               for name, value in prepared.headers.items()]
    return {"url": prepared.url, "headers": headers}


json.dump([sign(case) for case in json.load(sys.stdin)], sys.stdout)
