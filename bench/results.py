"""hyperfine's exported runs by command name, and the table of them all."""
import json


def load(*paths):
    results = {}
    for path in paths:
        for r in json.load(open(path))["results"]:
            results[r["command"]] = r
    return results


def print_table(results):
    print("\n| command | mean (s) | median (s) | best (s) |")
    print("|---|---|---|---|")
    for name, r in results.items():
        # One run has no deviation.
        print(f"| {name} | {r['mean']:.3f} ± {r['stddev'] or 0:.3f} | {r['median']:.3f} "
              f"| {min(r['times']):.3f} |")
