#!/usr/bin/env python3
"""Signs requests with botocore, an independent SigV4 signer, for the verifier's tests.

Reads a JSON list of requests on standard input:
  {"method", "url", "headers": {}, "body", "service", "region", "key", "secret", "token",
   "presign": seconds or 0}
and writes the signed requests as a JSON list: {"url", "headers": [[name, value], ...]}.
"""
import json
import sys

from botocore.auth import S3SigV4Auth, S3SigV4QueryAuth, SigV4Auth, SigV4QueryAuth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def sign(case):
    credentials = Credentials(case["key"], case["secret"], case.get("token") or None)
    request = AWSRequest(method=case["method"], url=case["url"],
                         data=case.get("body", "").encode("utf-8"),
                         headers=case.get("headers", {}))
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
