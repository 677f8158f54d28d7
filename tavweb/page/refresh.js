// Refreshes the page in place: every 5 seconds it fetches /status.json (for the event the
// page is filtered by) and renders each section from it as the server does, replacing a
// section only when its content changed. Without JavaScript the page stays as loaded.
"use strict";
(function () {
  var kIntervalMs = 5000;
  var body = document.body;
  var filter = body.getAttribute("data-filter") || "";

  function esc(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
  }
  function local(text) { return text ? text.replace("T", " ") : ""; }
  function good(ok) { return ok ? '<span class="good">ok</span>' : '<span class="bad">failed</span>'; }

  function daemonSection(s) {
    var d = s.daemon, out = "<h2>Daemon</h2><dl>";
    function item(term, value, id) {
      out += "<dt>" + term + "</dt><dd" + (id ? ' id="' + id + '"' : "") + ">" + value + "</dd>";
    }
    if (d) {
      item("Namespace", d.namespace === null ? "(default)" : esc(d.namespace));
      if (d.error !== null) item("State", '<span class="bad">cannot be looked at: ' + esc(d.error) + "</span>", "state");
      else if (d.running) {
        item("State", '<span class="good">running</span>, process ' + d.pid, "state");
        if (d.since !== null) item("Since", esc(local(d.since)));
        if (d.stage !== null) item("Stage", esc(d.stage), "stage");
      } else item("State", '<span class="bad">not running</span>', "state");
    }
    var file = esc(s.file);
    if (s.error && s.error.line === null) file += ' <span class="bad">' + esc(s.error.text) + "</span>";
    else if (s.error) file += ' <span class="bad">line ' + s.error.line + ": " + esc(s.error.text) + "</span>";
    else {
      file += ", " + s.events.length + " events";
      if (s.warnings.length) file += ", " + s.warnings.length + " warnings";
    }
    item("Events file", file);
    var lr = s.last_run_file;
    item("Last-run file", lr ? esc(lr.name) + (lr.state === "read" ? "" : ' <span class="bad">' +
      esc(lr.error !== null ? lr.error : 'the last-run file "' + lr.name +
      '" does not exist (the daemon creates it): every time event is taken as never run') + "</span>") : "");
    item("History", s.history ? esc(s.history.path) : "none (--history or TARVONEL_HISTORY)");
    out += "</dl>";
    if (s.warnings.length) {
      out += '<ul class="warnings">';
      s.warnings.forEach(function (w) { out += "<li>line " + w.line + ": " + esc(w.text) + "</li>"; });
      out += "</ul>";
    }
    return out;
  }

  function runningSection(s) {
    var out = "<h2>Running now</h2>";
    if (!s.daemon || !s.daemon.running_events.length) return out + '<p class="none">Nothing.</p>';
    out += "<ul>";
    s.daemon.running_events.forEach(function (e) {
      out += '<li data-event="' + esc(e.name) + '">' + esc(e.name) + " (process " + e.pid + ")</li>";
    });
    return out + "</ul>";
  }

  function eventsSection(s) {
    var out = '<h2>Events</h2><div class="scroll"><table class="events"><thead><tr><th>Event</th><th>Group</th>' +
      "<th>When</th><th>Last run</th><th>Outcome</th><th>Duration</th><th>Last success</th><th>Next</th></tr></thead><tbody>";
    s.events.forEach(function (e) {
      var h = s.history && s.history.events[e.name], l = s.history_local && s.history_local[e.name];
      var failed = !!(h && h.failed);
      out += '<tr class="event' + (failed ? " failed" : "") + '" data-event="' + esc(e.name) + '">';
      out += '<td><a href="/?event=' + esc(encodeURIComponent(e.name)) + '">' + esc(e.name) + "</a>";
      if (e.comment !== null) out += '<div class="comment">' + esc(e.comment) + "</div>";
      out += "</td><td>" + e.group + "</td><td>" + esc(e.trigger);
      if (e.commands.length) {
        out += "<details><summary>commands</summary><pre>";
        e.commands.forEach(function (c) { out += esc(c) + "\n"; });
        out += "</pre></details>";
      }
      out += "</td>";
      if (h && l) {
        out += "<td>" + esc(l.last_run) + '</td><td class="outcome">' + good(!failed) + "</td><td>" + esc(l.duration) +
          "</td><td>" + (l.last_success === null ? "never" : esc(l.last_success)) + "</td>";
      } else {
        out += "<td>" + (e.last_run ? esc(local(e.last_run)) : "\u2014") + '</td><td class="outcome">\u2014</td><td>\u2014</td><td>\u2014</td>';
      }
      out += "<td>" + (e.next.length ? esc(local(e.next[0])) : "\u2014") + "</td></tr>";
    });
    out += "</tbody></table></div>";
    if (!s.events.length) out += '<p class="none">No events.</p>';
    return out;
  }

  function historySection(s) {
    var out = "<h2>Latest runs</h2>", r = s.recent_runs;
    if (!r) return out + '<p class="none">No history: start the daemon with TARVONEL_HISTORY, and give tavweb the same file.</p>';
    var names = s.events.map(function (e) { return e.name; });
    if (s.history) names = names.concat(Object.keys(s.history.events));
    if (filter) names.push(filter);
    names = names.sort().filter(function (n, i, all) { return i === 0 || all[i - 1] !== n; });
    out += '<form method="get" action="/"><label>Event <select name="event"><option value="">all</option>';
    names.forEach(function (n) {
      out += '<option value="' + esc(n) + '"' + (n === filter ? " selected" : "") + ">" + esc(n) + "</option>";
    });
    out += '</select></label> <button type="submit">Show</button></form>';
    if (r.error !== null) return out + '<p class="bad">' + esc(r.error) + "</p>";
    if (!r.runs.length) return out + '<p class="none">No runs.</p>';
    out += '<div class="scroll"><table class="runs"><thead><tr><th>Started</th><th>Event</th><th>Group</th><th>Trigger</th>' +
      "<th>Duration</th><th>Outcome</th></tr></thead><tbody>";
    r.runs.forEach(function (run) {
      out += '<tr class="run' + (run.failed ? " failed" : "") + '" data-event="' + esc(run.event) + '" data-outcome="' +
        (run.failed ? "failed" : "ok") + '"><td>' + esc(run.started_local) + "</td><td>" + esc(run.event) + "</td><td>" +
        run.group + "</td><td>" + esc(run.trigger) + "</td><td>" + esc(run.duration) + '</td><td class="outcome">' +
        good(!run.failed) + "</td></tr>";
    });
    return out + "</tbody></table></div>";
  }

  function logSection(s) {
    var out = "<h2>Log</h2>", log = s.log;
    if (!log) return out + '<p class="none">No log file given (--log).</p>';
    out += '<p class="path">' + esc(log.path) + "</p>";
    if (log.error !== null) return out + '<p class="bad">' + esc(log.error) + "</p>";
    out += '<pre class="log">';
    log.lines.forEach(function (line) { out += esc(line) + "\n"; });
    return out + "</pre>";
  }

  function percent(minute, span) { return (100 * minute / span).toFixed(3) + "%"; }

  function timeline(s, span) {
    var t = s.timeline;
    if (!t) return "";
    var ticks = span <= 1440 ? t.hours : t.days;
    var out = '<div class="timeline" data-span="' + span + '" data-from="' + esc(t.from) + '"><div class="tl-row tl-axis"><div class="tl-name"></div><div class="tl-ticks">';
    ticks.forEach(function (tick) {
      if (tick.minute > span) return;
      out += '<span class="tick" style="left:' + percent(tick.minute, span) + '" data-minute="' + tick.minute + '">' +
        esc(tick.label) + "</span>";
    });
    out += "</div></div>";
    if (!t.events.length) out += '<p class="none">No time events.</p>';
    t.events.forEach(function (e) {
      out += '<div class="tl-row" data-event="' + esc(e.name) + '"><div class="tl-name">' + esc(e.name) + "</div>" +
        '<svg class="tl-bar" viewBox="0 0 ' + span + ' 20" preserveAspectRatio="none" role="img" aria-label="' + esc(e.name) + '">';
      ticks.forEach(function (tick) {
        if (tick.minute > span) return;
        out += '<line class="grid" x1="' + tick.minute + '" x2="' + tick.minute + '" y1="0" y2="20" vector-effect="non-scaling-stroke"></line>';
      });
      if (e.never) out += "<title>" + esc(e.name + ": never starts by its own trigger") + "</title>";
      // As the server draws them: windows that nearly touch are one, marks too close to
      // the one before are left out.
      var resolution = Math.max(1, Math.floor(span / 720)), windowFrom = -1, windowTo = -1;
      function flush() {
        if (windowTo > windowFrom) out += '<rect class="window" x="' + windowFrom + '" y="2" width="' + (windowTo - windowFrom) + '" height="16"></rect>';
      }
      e.runs.forEach(function (run) {
        if (run.kind === "skipped" || run.minute > span) return;
        var from = Math.min(Math.max(run.due_minute, 0), span), to = Math.min(Math.max(run.due_minute + e.lateness, 0), span);
        if (to <= from) return;
        if (windowTo >= 0 && from - windowTo < resolution) { windowTo = Math.max(windowTo, to); return; }
        flush();
        windowFrom = from;
        windowTo = to;
      });
      flush();
      var drawn = -span;
      e.runs.forEach(function (run) {
        var skipped = run.kind === "skipped", minute = skipped ? Math.max(run.due_minute, 0) : run.minute;
        if (minute > span || (!skipped && minute - drawn < resolution)) return;
        if (!skipped) drawn = minute;
        var title = skipped ? "skips the run due " + local(run.due) + " (more than " + e.lateness + " minutes late)"
          : "starts " + local(run.at) + (run.due !== run.at ? " for " + local(run.due) : "");
        out += '<line class="mark ' + run.kind + '" x1="' + minute + '" x2="' + minute +
          '" y1="0" y2="20" vector-effect="non-scaling-stroke" data-event="' + esc(e.name) + '" data-at="' +
          esc(skipped ? run.due : run.at) + '" data-minute="' + minute + '" data-kind="' + run.kind + '"><title>' +
          esc(e.name + ": " + title) + "</title></line>";
      });
      out += "</svg></div>";
    });
    return out + "</div>";
  }

  var rendered = {};
  // SVG content set through innerHTML of an HTML element is parsed as SVG inside <svg>.
  function replace(id, html) {
    var element = document.getElementById(id);
    if (!element || rendered[id] === html) return false;
    rendered[id] = html;
    element.innerHTML = html;
    return true;
  }

  function render(s) {
    var changed = 0;
    changed += replace("daemon", daemonSection(s));
    changed += replace("timeline-day", timeline(s, 1440));
    changed += replace("timeline-week", timeline(s, 7 * 1440));
    changed += replace("running", runningSection(s));
    changed += replace("events", eventsSection(s));
    changed += replace("history", historySection(s));
    changed += replace("log", logSection(s));
    document.getElementById("generated").textContent = s.generated_at;
    body.setAttribute("data-refreshes", String(Number(body.getAttribute("data-refreshes")) + 1));
    body.setAttribute("data-changed", String(changed));
  }

  function refresh() {
    var url = "/status.json" + (filter ? "?event=" + encodeURIComponent(filter) : "");
    fetch(url, { cache: "no-store" }).then(function (response) {
      if (!response.ok) throw new Error(response.status);
      return response.json();
    }).then(function (status) {
      body.classList.remove("stale");
      render(status);
    }).catch(function () {
      body.classList.add("stale");
    }).then(function () {
      setTimeout(refresh, kIntervalMs);
    });
  }

  setTimeout(refresh, kIntervalMs);
})();
