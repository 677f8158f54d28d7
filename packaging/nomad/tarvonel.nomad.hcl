# One tarvonel daemon for a Nomad cluster: nomad job run tarvonel.nomad.hcl
#
# One instance, never more: its state (the last-run file and the run history) is on one
# volume, and only the count of one keeps two daemons apart. The daemon's own guard
# against a second start works only where both see one /dev/shm, which two allocations
# never do.
#
# The state is the host volume "tarvonel-state", which each client that may run the
# daemon declares in its configuration, writable by the image's user 10000:
#
#   client {
#     host_volume "tarvonel-state" {
#       path      = "/srv/tarvonel"
#       read_only = false
#     }
#   }
#
# Nomad places the job only on a client that has it. On a disk of one client the daemon
# is restarted there and never moved; for a move to another client, the path must be the
# same shared storage on each of them.
job "tarvonel" {
  datacenters = ["dc1"]
  type        = "service"

  group "tarvonel" {
    count = 1

    volume "state" {
      type      = "host"
      source    = "tarvonel-state"
      read_only = false
    }

    restart {
      attempts = 3
      interval = "10m"
      delay    = "15s"
      mode     = "delay"
    }

    task "tarvonel" {
      driver = "docker"

      config {
        # Push the image that scripts/container-image builds to your registry.
        image = "localhost/tarvonel:latest"
        # The events file from the template below, read-only where the image expects it.
        volumes = ["local/events.tav:/etc/tarvonel/events.tav:ro"]
      }

      volume_mount {
        volume      = "state"
        destination = "/var/lib/tarvonel"
        read_only   = false
      }

      # As in the image; spelled out because the check's tavcheck must find the same
      # last-run file and history. TZ is the zone of the time events' times of day: the
      # same on every client, so that a moved daemon reads its last-run file alike.
      env {
        TARVONEL_CHARSET = "UTF-8"
        SaveEvents       = "/var/lib/tarvonel/events.las"
        TARVONEL_HISTORY = "/var/lib/tarvonel/history.db"
        TZ               = "UTC"
      }

      # The daemon reads its events file only at start: a change restarts the task. In the
      # text, HCL takes ${ and %{ for its own (write $${ and %%{), the template {{ too.
      template {
        destination = "local/events.tav"
        change_mode = "restart"
        data        = <<-EOT
          ; The events of the cluster's one daemon: jobs that must run once for the whole
          ; cluster. See tarvonel.events(5). Relative names are taken from /var/lib/tarvonel.
          EVENT STARTUP "Runs once at start" TYPE NONE
            ECHO "No events are defined yet: edit the template of tarvonel.nomad.hcl"
          END
        EOT
      }

      # SIGTERM stops the daemon in order: running commands finish, CLEANUP runs, exit
      # code 0. Whatever still runs after kill_timeout is killed; make it longer than your
      # longest job (the client's max_kill_timeout bounds it).
      kill_signal  = "SIGTERM"
      kill_timeout = "30m"

      # Alive while a daemon runs in the container's namespace of named objects and its
      # main loop passes (exit 0; 4 once none runs, 5 when it is stopped or stuck); three
      # failures in a row restart the task. The events file is named for the report only.
      # A script check runs through Consul.
      service {
        name = "tarvonel"

        check {
          name     = "daemon runs"
          type     = "script"
          command  = "/usr/bin/tavcheck"
          args     = ["--expect-daemon", "--events", "/etc/tarvonel/events.tav"]
          interval = "30s"
          timeout  = "10s"

          check_restart {
            limit = 3
            grace = "60s"
          }
        }
      }

      # memory is a hard limit in MB for the daemon and every program its events start.
      resources {
        cpu    = 100
        memory = 256
      }
    }
  }
}
