## The launch script's reading of one api.json body, the same as the wizard's
## (modelservice/documents.h): run by the agent's own Python as `python -I -c
## PROGRAM` with the body on its standard input, it prints the top-level
## "api_base_url" string, or nothing. Python is what `orvane` runs on, so it
## is there whenever the script has anything to start, and its strict JSON
## reader takes JSON escapes ("https:\/\/...") as JSON means them. The rules
## are the wizard's: key names in any letter case (Unicode simple folding:
## U+017F for s, U+212A for k), the later of two equal keys (a later null
## keeps a string), only the top level (a member of a nested object is not
## the document's), a body of at most 4 MiB, read whole (curl's failure, a
## time-out included, adds a byte that breaks it), not behind a byte-order
## mark, one JSON value that is an object, a member that is a string or null.
## A value with characters outside printable ASCII is not printed, so the
## rule after it (api_base_url.sed) sees one line. Python's reader stops at a
## nesting of about a thousand levels; such a document gives no value here,
## where the wizard would read it.
import json, sys


class Members(list):
    pass


def refuse(text):
    raise ValueError(text)


def named(key, name):
    return len(key) == len(name) and all(
        k == n or k == n.upper() or (n, k) in (("s", "\u017f"), ("k", "\u212a")) for k, n in zip(key, name))


def base_url():
    body = sys.stdin.buffer.read(4194305)
    if len(body) > 4194304 or body.startswith(b"\xef\xbb\xbf"):
        return ""
    document = json.loads(body.decode("utf-8", "replace"), object_pairs_hook=Members,
                          parse_constant=refuse, parse_int=len, parse_float=len)
    if type(document) is not Members:
        return ""
    value = ""
    for key, member in document:
        if not named(key, "api_base_url") or member is None:
            continue
        if not isinstance(member, str):
            return ""
        value = member
    return value


try:
    value = base_url()
except Exception:
    value = ""
if value and all(" " < c < "\x7f" for c in value):
    print(value)
