#!/usr/bin/env python3
"""The container image's Containerfile, the Kubernetes manifest and the Nomad job: each is
read by a parser (the Containerfile by its own line rules, the manifest by PyYAML, the job
by the strict HCL reader beside this file), and the three agree on what the daemon needs:
the events file read-only at /etc/tarvonel/events.tav, the state on a volume at
/var/lib/tarvonel, one daemon, a stop by SIGTERM with time for running jobs, and a probe
by tavcheck that asks only whether the daemon runs. The events files that the manifest and
the job carry are checked by tavcheck itself.

Usage: cluster_files_test.py SOURCE_DIR TAVCHECK [unittest arguments...]
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

# No __pycache__ in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hcl_subset  # noqa: E402

try:
    import yaml
except ImportError:  # a failure, not a skip: the test command installs python3-yaml
    yaml = None

SOURCE = None
TAVCHECK = None

EVENTS_DIR = "/etc/tarvonel"
EVENTS = "/etc/tarvonel/events.tav"
STATE = "/var/lib/tarvonel"
ENVIRONMENT = {
    "TARVONEL_CHARSET": "UTF-8",
    "SaveEvents": "/var/lib/tarvonel/events.las",
    "TARVONEL_HISTORY": "/var/lib/tarvonel/history.db",
}
PROBE = ["/usr/bin/tavcheck", "--expect-daemon", "--events", EVENTS]
IMAGE = "localhost/tarvonel:latest"
# Seconds a stop leaves running jobs: far more than the engines' defaults (30 s, 5 s).
LEAST_GRACE = 600


def read(relative):
    with open(os.path.join(SOURCE, relative), encoding="utf-8") as f:
        return f.read()


def containerfile_instructions(text):
    """(KEYWORD, arguments) in order: comment lines dropped, continued lines joined."""
    instructions = []
    pending = ""
    for raw in text.split("\n"):
        stripped = raw.strip()
        if stripped.startswith("#"):
            continue
        if not stripped and not pending:
            continue
        if stripped.endswith("\\"):
            pending += stripped[:-1] + " "
            continue
        whole = (pending + stripped).strip()
        pending = ""
        keyword, _, arguments = whole.partition(" ")
        if not re.fullmatch(r"[A-Z]+", keyword):
            raise ValueError(f"not an instruction: {whole!r}")
        instructions.append((keyword, arguments.strip()))
    if pending:
        raise ValueError("the last line is continued")
    return instructions


def exec_form(arguments):
    value = json.loads(arguments)
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        raise ValueError(f"not the exec form: {arguments}")
    return value


def environment_pairs(arguments):
    pairs = {}
    for word in arguments.split():
        name, equals, value = word.partition("=")
        if not equals:
            raise ValueError(f"ENV without '=': {word}")
        pairs[name] = value
    return pairs


def tavcheck_verdict(events_text):
    """tavcheck --strict of the text as an events file: its exit code and output."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "events.tav")
        with open(path, "w", encoding="utf-8") as f:
            f.write(events_text)
        environment = dict(os.environ, TARVONEL_CHARSET="UTF-8", TARVONEL_LANG="en")
        result = subprocess.run([TAVCHECK, "--strict", "--events", path, "--last-run", os.path.join(scratch, "x.las")],
                                cwd=scratch, env=environment, capture_output=True, text=True, timeout=60)
        return result.returncode, result.stdout + result.stderr


class Containerfile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.instructions = containerfile_instructions(read("packaging/container/Containerfile"))

    def only(self, keyword):
        found = [arguments for k, arguments in self.instructions if k == keyword]
        self.assertEqual(len(found), 1, f"{keyword}: {found}")
        return found[0]

    def test_builds_on_debian_12_slim_with_the_package(self):
        self.assertEqual(self.instructions[0], ("ARG", "BASE=debian:bookworm-slim"))
        self.assertEqual(self.only("FROM"), "${BASE}")
        self.assertEqual(self.only("COPY"), "tarvonel_*.deb /tmp/")
        installs = [a for k, a in self.instructions if k == "RUN" and "apt-get install" in a]
        self.assertEqual(len(installs), 1)
        self.assertIn("/tmp/tarvonel_*.deb", installs[0])
        self.assertIn("rm -rf /var/lib/apt/lists/*", installs[0])

    def test_runs_the_daemon_on_the_mounted_events_file_with_output_on_standard_output(self):
        entry = exec_form(self.only("ENTRYPOINT"))
        self.assertEqual(entry, ["/usr/bin/tarvonel", "/config=" + EVENTS])
        self.assertFalse([k for k, _ in self.instructions if k == "CMD"], "options come after the image name")

    def test_keeps_the_state_on_the_volume_it_works_in(self):
        environment = {}
        for keyword, arguments in self.instructions:
            if keyword == "ENV":
                environment.update(environment_pairs(arguments))
        self.assertEqual(environment, ENVIRONMENT)
        self.assertEqual(self.only("VOLUME"), STATE)
        self.assertEqual(self.only("WORKDIR"), STATE)

    def test_runs_as_a_user_that_is_not_root_and_owns_the_state(self):
        user = self.only("USER")
        self.assertRegex(user, r"^[0-9]+:[0-9]+$")
        uid, gid = user.split(":")
        self.assertNotEqual(uid, "0")
        self.assertTrue(any(k == "RUN" and f"useradd --uid {uid} --gid {gid}" in a and
                            f"install -d -o {uid} -g {gid}" in a and a.rstrip().endswith(STATE)
                            for k, a in self.instructions))

    def test_stops_by_sigterm_and_checks_its_health_with_tavcheck(self):
        self.assertEqual(self.only("STOPSIGNAL"), "SIGTERM")
        check = self.only("HEALTHCHECK")
        options, _, command = check.partition("CMD ")
        self.assertEqual(exec_form(command), PROBE)
        self.assertIn("--interval=", options)

    def test_the_build_script_tags_the_image_the_engines_run(self):
        script = read("scripts/container-image")
        self.assertIn("--format docker", script)  # the OCI format drops HEALTHCHECK
        self.assertIn('image=${TARVONEL_IMAGE:-%s}' % IMAGE.rpartition(":")[0], script)
        self.assertIn('--tag "$image:%s"' % IMAGE.rpartition(":")[2], script)


class Kubernetes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if yaml is None:
            raise AssertionError("PyYAML is missing: apt-get install python3-yaml")
        cls.documents = list(yaml.safe_load_all(read("packaging/kubernetes/tarvonel.yaml")))
        cls.by_kind = {}
        for document in cls.documents:
            cls.by_kind.setdefault(document["kind"], []).append(document)

    def one(self, kind):
        self.assertEqual(len(self.by_kind.get(kind, [])), 1, kind)
        return self.by_kind[kind][0]

    @staticmethod
    def body(resource):
        """What a resource asks for: its desired state, under the key Kubernetes gives it."""
        return resource["spec"]

    def pod(self):
        return self.body(self.body(self.one("StatefulSet"))["template"])

    def container(self):
        containers = self.pod()["containers"]
        self.assertEqual(len(containers), 1)
        return containers[0]

    def test_holds_one_configmap_one_headless_service_and_one_statefulset(self):
        self.assertEqual(sorted(self.by_kind), ["ConfigMap", "Service", "StatefulSet"])
        service = self.one("Service")
        self.assertEqual(self.body(service)["clusterIP"], "None")
        self.assertEqual(self.body(self.one("StatefulSet"))["serviceName"], service["metadata"]["name"])

    def test_runs_one_replica_whose_selector_matches_its_pods(self):
        stateful = self.body(self.one("StatefulSet"))
        self.assertEqual(stateful["replicas"], 1)
        labels = stateful["template"]["metadata"]["labels"]
        for name, value in stateful["selector"]["matchLabels"].items():
            self.assertEqual(labels.get(name), value)
        self.assertEqual(self.body(self.one("Service"))["selector"], stateful["selector"]["matchLabels"])

    def test_mounts_the_claimed_state_and_the_configmap_read_only(self):
        stateful = self.body(self.one("StatefulSet"))
        mounts = {m["mountPath"]: m for m in self.container()["volumeMounts"]}
        self.assertEqual(sorted(mounts), [EVENTS_DIR, STATE])
        claims = [t["metadata"]["name"] for t in stateful["volumeClaimTemplates"]]
        self.assertEqual(claims, [mounts[STATE]["name"]])
        self.assertFalse(mounts[STATE].get("readOnly", False))
        self.assertIn("storage", self.body(stateful["volumeClaimTemplates"][0])["resources"]["requests"])
        self.assertTrue(mounts[EVENTS_DIR]["readOnly"])
        volumes = {v["name"]: v for v in self.pod()["volumes"]}
        configmap = volumes[mounts[EVENTS_DIR]["name"]]["configMap"]["name"]
        self.assertEqual(configmap, self.one("ConfigMap")["metadata"]["name"])
        self.assertEqual(list(self.one("ConfigMap")["data"]), [os.path.basename(EVENTS)])

    def test_the_configmaps_events_file_loads_without_a_warning(self):
        code, output = tavcheck_verdict(self.one("ConfigMap")["data"]["events.tav"])
        self.assertEqual(code, 0, output)

    def test_the_environment_and_the_user_are_the_images(self):
        environment = {e["name"]: e["value"] for e in self.container()["env"]}
        self.assertEqual({k: environment[k] for k in ENVIRONMENT if k in environment}, ENVIRONMENT)
        self.assertNotIn("TARVONEL_NAMESPACE", environment)
        self.assertEqual(self.container()["image"], IMAGE)
        context = self.pod()["securityContext"]
        self.assertTrue(context["runAsNonRoot"])
        user = containerfile_user()
        self.assertEqual((str(context["runAsUser"]), str(context["runAsGroup"])), user)
        self.assertEqual(str(context["fsGroup"]), user[1])

    def test_leaves_running_jobs_time_and_probes_with_tavcheck(self):
        self.assertGreaterEqual(self.pod()["terminationGracePeriodSeconds"], LEAST_GRACE)
        probe = self.container()["livenessProbe"]
        self.assertEqual(probe["exec"]["command"], PROBE)
        self.assertGreaterEqual(probe["timeoutSeconds"], 5)


def containerfile_user():
    users = [a for k, a in containerfile_instructions(read("packaging/container/Containerfile")) if k == "USER"]
    return tuple(users[0].split(":"))


def seconds(duration):
    match = re.fullmatch(r"([0-9]+)([smh])", duration)
    if not match:
        raise ValueError(f"not a duration: {duration}")
    return int(match.group(1)) * {"s": 1, "m": 60, "h": 3600}[match.group(2)]


class Nomad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.file = hcl_subset.parse(read("packaging/nomad/tarvonel.nomad.hcl"))
        cls.job = cls.file.one("job")
        cls.group = cls.job.one("group")
        cls.task = cls.group.one("task")

    def test_is_one_service_job_of_one_instance(self):
        self.assertEqual(self.file.attributes, {})
        self.assertEqual(self.job.labels, ["tarvonel"])
        self.assertEqual(self.job.attributes["type"], "service")
        self.assertEqual(self.group.attributes["count"], 1)
        self.assertEqual(len(self.group.all("task")), 1)

    def test_mounts_the_host_volume_at_the_state(self):
        volumes = self.group.all("volume")
        self.assertEqual(len(volumes), 1)
        volume = volumes[0]
        self.assertEqual(volume.attributes["type"], "host")
        self.assertFalse(volume.attributes["read_only"])
        mount = self.task.one("volume_mount")
        self.assertEqual(mount.attributes["volume"], volume.labels[0])
        self.assertEqual(mount.attributes["destination"], STATE)
        self.assertFalse(mount.attributes["read_only"])

    def test_mounts_the_templates_events_file_read_only(self):
        template = self.task.one("template")
        config = self.task.one("config")
        self.assertEqual(config.attributes["image"], IMAGE)
        self.assertEqual(config.attributes["volumes"], [f"{template.attributes['destination']}:{EVENTS}:ro"])
        self.assertEqual(template.attributes["change_mode"], "restart")  # read only at start

    def test_the_templates_events_file_loads_without_a_warning(self):
        data = self.task.one("template").attributes["data"]
        self.assertNotIn("{{", data)  # the template engine's own
        code, output = tavcheck_verdict(data)
        self.assertEqual(code, 0, output)

    def test_the_environment_is_the_images(self):
        environment = self.task.one("env").attributes
        self.assertEqual({k: environment[k] for k in ENVIRONMENT if k in environment}, ENVIRONMENT)
        self.assertNotIn("TARVONEL_NAMESPACE", environment)

    def test_leaves_running_jobs_time_and_checks_with_tavcheck(self):
        self.assertEqual(self.task.attributes["driver"], "docker")
        self.assertEqual(self.task.attributes["kill_signal"], "SIGTERM")
        self.assertGreaterEqual(seconds(self.task.attributes["kill_timeout"]), LEAST_GRACE)
        check = self.task.one("service").one("check")
        self.assertEqual(check.attributes["type"], "script")
        self.assertEqual([check.attributes["command"]] + check.attributes["args"], PROBE)
        self.assertGreaterEqual(check.one("check_restart").attributes["limit"], 1)


class HclSubset(unittest.TestCase):
    """The reader refuses what it does not know, so that a broken job file fails the check."""

    def test_reads_blocks_attributes_lists_and_heredocs(self):
        parsed = hcl_subset.parse(
            'job "a" {\n  n = 1 # one\n  // c\n  /* d\n */ b = ["x",\n "y",]\n'
            '  t { data = <<-EOT\n    one\n      two $${x}\n    EOT\n  }\n  on = true\n}\n')
        job = parsed.one("job")
        self.assertEqual(job.labels, ["a"])
        self.assertEqual(job.attributes, {"n": 1, "b": ["x", "y"], "on": True})
        self.assertEqual(job.one("t").attributes["data"], "one\n  two ${x}\n")

    def test_refuses_what_plain_hcl_or_this_reader_does_not_take(self):
        cases = {
            'a = "x"\na = "y"\n': 2,           # an attribute twice
            'b {\n  a = 1\n': 3,                # a block not closed
            'a = "x\n': 1,                     # a string not closed
            'a = "${var.x}"\n': 1,             # an interpolation
            'a = x + 1\n': 1,                  # an expression
            'a = 1 b = 2\n': 1,                # two attributes on one line
            'a = <<EOT\nx\n': 1,               # a heredoc not closed
            'b { a = 1 }}\n': 1,               # a brace too many
            'a = "\\q"\n': 1,                  # an unknown escape
        }
        for source, line in cases.items():
            with self.assertRaises(hcl_subset.HclError, msg=source) as caught:
                hcl_subset.parse(source)
            self.assertEqual(caught.exception.line, line, source)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    SOURCE, TAVCHECK = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
