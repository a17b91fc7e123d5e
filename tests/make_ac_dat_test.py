#!/usr/bin/python3
"""Pieces of tools/make-ac-dat on small made-up inputs, without the fetched
data: the reader of the carriers' data and of a .deb, the zones of an
exchange, and the rules that each code's own answer must keep.

Usage: make_ac_dat_test.py REPOSITORY-ROOT
Prints "ok: ..." or "FAIL: ..." for each case; exit code 1 when any fails.
"""

import io
import lzma
import os
import sys
import tarfile
import types


def load_generator(root):
    """tools/make-ac-dat as a module: its file has no .py name to import by."""
    path = os.path.join(root, "tools", "make-ac-dat")
    module = types.ModuleType("make_ac_dat")
    module.__file__ = path
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def carrier_db(entries, width=4):
    """A carriers' data file: entries maps "NPANXX" to a carrier name (the
    whole exchange) or to {thousands digit: name}."""
    size = width * (1000000 - 200000)
    body = bytearray(b"NANPOP\0\0" + bytes([width]))
    body += bytes(size - len(body))

    def block(kind, payload):
        offset = len(body)
        body.extend(bytes([kind]) + payload)
        return offset

    def string(name):
        raw = name.encode("ascii")
        return block(0, bytes([len(raw)]) + raw)

    for npanxx, value in entries.items():
        if isinstance(value, str):
            target = string(value)
        else:
            pointers = [string(value[d]) if d in value else 0
                        for d in range(10)]
            target = block(1, b"".join(p.to_bytes(width, "big")
                                       for p in pointers))
        at = width * (int(npanxx) - 200000)
        body[at:at + width] = target.to_bytes(width, "big")
    return bytes(body)


def deb_with(path, data):
    """A minimal .deb: an ar archive with debian-binary, control.tar.xz and a
    data.tar.xz that holds path."""
    def tar_xz(files):
        raw = io.BytesIO()
        with tarfile.open(fileobj=raw, mode="w") as tar:
            for name, content in files.items():
                info = tarfile.TarInfo(name)
                info.size = len(content)
                tar.addfile(info, io.BytesIO(content))
        return lzma.compress(raw.getvalue())

    def member(name, content):
        header = b"%-16s%-12s%-6s%-6s%-8s%-10d`\n" % (
            name.encode(), b"0", b"0", b"0", b"100644", len(content))
        return header + content + (b"\n" if len(content) % 2 else b"")

    return (b"!<arch>\n" + member("debian-binary", b"2.0\n")
            + member("control.tar.xz", tar_xz({"./control": b"Package: x\n"}))
            + member("data.tar.xz", tar_xz({"./" + path: data,
                                            "./usr/share/other": b"x"})))


def main(argv):
    mk = load_generator(argv[1])
    results = []

    def case(name, got, want):
        results.append((name, got == want, got, want))

    db = carrier_db({
        "483201": "AHOI LLC",
        "483202": {3: "ONVOY, LLC - AL"},
        "837999": {0: "A", 9: "B"},
        "273205": "Bell Canada",
    })
    found = mk.carrier_exchanges(db)
    case("carriers: whole exchanges and thousands blocks are assigned",
         {code: sorted(x) for code, x in found.items()},
         {273: [205], 483: [201, 202], 837: [999]})
    wide = mk.carrier_exchanges(carrier_db({"212555": "X"}, width=3))
    case("carriers: pointers of another width", wide, {212: {555}})

    payload = b"the carriers' data"
    deb = deb_with(mk.CARRIER_DB, payload)
    case("deb: the file is read from data.tar.xz",
         mk.deb_member(deb, mk.CARRIER_DB), payload)
    case("deb: a file it lacks", mk.deb_member(deb, "usr/share/none"), None)

    table = {"1": "America/New_York&America/Chicago",
             "1208": "America/Boise&America/Los_Angeles",
             "1208201": "America/Denver", "120826": "America/Los_Angeles"}
    case("zones: the longest prefix", mk.exchange_zones(table, 208, 201),
         ["America/Denver"])
    case("zones: a six-digit prefix", mk.exchange_zones(table, 208, 265),
         ["America/Los_Angeles"])
    case("zones: two zones of one prefix", mk.exchange_zones(table, 208, 999),
         ["America/Boise", "America/Los_Angeles"])
    case("zones: the plan-wide prefix alone gives none",
         mk.exchange_zones(table, 212, 555), [])

    case("names: a city inside a longer one is not named",
         mk.names_city("West Palm Beach, Florida", "Palm Beach",
                       ["Palm Beach", "West Palm Beach"]), False)
    case("names: a county is not its city",
         mk.names_city("Palm Beach County, Florida", "Palm Beach"), False)
    case("names: a city joined by a hyphen is named",
         mk.names_city("Akron-Canton and Youngstown, Ohio", "Canton"), True)
    case("names: accents do not matter",
         mk.names_city("Laval and Saint-Jerome, Quebec", "Saint-Jérôme"), True)

    def own_faults(place, given, unnamed, own, pooled=()):
        faults = []
        mk.check_own_code(100, place, given, unnamed,
                          [(c, "Georgia") for c in own],
                          [(c, "Georgia") for c in pooled], faults)
        return [("no exchange" if "names none" in f else
                 "share" if "under" in f else
                 "largest" if "largest" in f else f) for f in faults]

    suburbs = ["Marietta"] * 25 + ["Atlanta"] * 23 + ["Alpharetta"] * 19 \
        + ["Norcross"] * 17 + ["Gainesville"] * 14 + ["Roswell"] * 12 \
        + ["Smyrna"] * 11
    case("own code: the group's city holds too few of its exchanges",
         own_faults("Atlanta, Georgia", ["Atlanta"], None, suburbs),
         ["share", "largest"])
    case("own code: words of its own pass",
         own_faults("Atlanta's suburbs (Marietta and Alpharetta), Georgia",
                    ["Marietta", "Atlanta", "Alpharetta"], None, suburbs), [])
    case("own code: a named city without an exchange of the code",
         own_faults("Orlando and Melbourne, Florida", ["Orlando", "Melbourne"],
                    None, ["Orlando"] * 30), ["no exchange"])
    case("own code: the largest city not named, with a reason",
         own_faults("Orange County, California", ["Anaheim", "Irvine"],
                    "the county names the area",
                    ["Anaheim"] * 12 + ["Irvine"] * 10), [])
    case("own code: few named exchanges, so the group counts",
         own_faults("Dallas, Texas", ["Dallas"], None,
                    ["Plano"] * 4 + ["Dallas"] * 3,
                    ["Dallas"] * 40 + ["Plano"] * 10), [])
    case("own code: few named exchanges, and the group disagrees",
         own_faults("Dallas, Texas", ["Dallas"], None, ["Dallas"] * 3,
                    ["Plano"] * 40 + ["Dallas"] * 5), ["share", "largest"])

    failures = 0
    for name, good, got, want in results:
        if good:
            print("ok: " + name)
        else:
            failures += 1
            print("FAIL: %s: got %r, want %r" % (name, got, want))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
