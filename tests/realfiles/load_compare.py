"""Loads each original and its cut copy (pairs.tsv: original TAB copy) with ezdxf and prints every
pair that ezdxf does not read alike: the same DXF version, the same entities with the same
attributes, or the same error. Exits 1 on any difference."""
import sys

import ezdxf


def summary(path):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # a file that fails must fail alike
        return ("error", type(error).__name__, str(error).replace(path, "FILE"))
    entities = []
    for entity in doc.entitydb.values():
        attribs = sorted((k, repr(v)) for k, v in entity.dxfattribs().items())
        entities.append((entity.dxftype(), tuple(attribs)))
    return ("loaded", doc.dxfversion, len(entities), hash(tuple(entities)))


def main(pairs_file):
    differing = loaded = failing = 0
    with open(pairs_file, encoding="utf-8") as pairs:
        for line in pairs:
            original, copy = line.rstrip("\n").split("\t")
            a, b = summary(original), summary(copy)
            if a != b:
                differing += 1
                print(f"ezdxf reads differently: {original}: {a[:3]} against {b[:3]}")
            elif a[0] == "loaded":
                loaded += 1
            else:
                failing += 1
    print(f"ezdxf: {loaded} loaded alike, {failing} refused alike, {differing} read differently")
    return 1 if differing or not loaded else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
