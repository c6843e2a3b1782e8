"""Package URLs in their canonical form, as the purl standard builds them."""
import re

# Characters a purl never percent-encodes: RFC 3986's unreserved ones, and
# the colon, which the purl standard leaves as it is wherever it
# stands (an epoch "1:14.0.6", a URL "https://").
PURL_PLAIN = frozenset("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-_~:")


def purl_encode(text):
    return "".join(c if c in PURL_PLAIN else "".join(f"%{b:02X}" for b in c.encode())
                   for c in text)


def build_purl(kind, namespace, name, version=None, qualifiers=None, subpath=None):
    """A package URL in its canonical form, built as the purl standard
    says; ValueError for components that make none."""
    if not kind or not re.fullmatch(r"[A-Za-z][A-Za-z0-9.-]*", kind):
        raise ValueError(f"no purl type: {kind!r}")
    kind = kind.lower()
    if not name:
        raise ValueError("a purl needs a name")
    segments = [s for s in (namespace or "").strip("/").split("/") if s]
    if kind in ("deb", "github"):
        # These types' names are case-insensitive: lowercase is canonical.
        segments, name = [s.lower() for s in segments], name.lower()
    purl = f"pkg:{kind}/" + "".join(purl_encode(s) + "/" for s in segments)
    purl += purl_encode(name.strip("/") if segments else name)
    if version:
        purl += "@" + purl_encode(version)
    pairs = []
    for key, value in (qualifiers or {}).items():
        key = key.lower()
        if not re.fullmatch(r"[a-z][a-z0-9._-]*", key):
            raise ValueError(f"no purl qualifier key: {key!r}")
        if isinstance(value, list):
            value = ",".join(value)
        if value:
            pairs.append((key, f"{key}={purl_encode(value)}"))
    if pairs:
        # By key, as the standard sorts them: as whole strings, "a1=" would
        # come before "a=", since "1" sorts before "=".
        purl += "?" + "&".join(pair for _, pair in sorted(pairs))
    parts = [s for s in (subpath or "").strip("/").split("/") if s not in ("", ".", "..")]
    if parts:
        purl += "#" + "/".join(purl_encode(s) for s in parts)
    return purl
