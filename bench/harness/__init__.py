"""The benchmark harness behind bench/run.sh: processes, peers, load generators and figures."""
