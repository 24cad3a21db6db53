"""Submitting films to the farm and asking how they are doing.

A job is one Celery task for a whole film, or for a long film a chord: one task per
frame range and one for the sound, followed by the join. The job's id is the id of
its last task; the ids of its parts are kept beside it in the result store so that
`status` can report each range.
"""

import json
import os
import uuid

from celery import chord

from . import tasks
from .app import app

JOB_KEY = "tavo-farm:job:%s"


def _store():
    return app.backend.client


def split(frames, ranges):
    """Frame ranges [first, end) that partition FRAMES frames into RANGES nearly equal parts."""
    ranges = max(1, min(ranges, frames))
    bounds = [frames * i // ranges for i in range(ranges + 1)]
    return [(bounds[i], bounds[i + 1]) for i in range(ranges)]


def submit(story, out, options=None, ranges=1, plan_timeout_s=120):
    """Queues the film; returns the job id."""
    options = list(options or [])
    if ranges <= 1:
        job_id = uuid.uuid4().hex
        tasks.render_film.apply_async((story, out, options), task_id=job_id)
        _save(job_id, {"story": story, "out": out, "kind": "film", "parts": [{"id": job_id, "name": "film"}]})
        return job_id
    film = tasks.plan.delay(story, options).get(timeout=plan_timeout_s)
    job_id = uuid.uuid4().hex
    work = os.path.join(os.path.dirname(out), ".tavo-farm-%s" % job_id)
    parts, signatures = [], []
    for index, (first, end) in enumerate(split(film["frames"], ranges)):
        part_id = uuid.uuid4().hex
        path = os.path.join(work, "range-%03d.mp4" % index)
        signatures.append(tasks.render_range.signature((story, path, first, end, options), task_id=part_id))
        parts.append({"id": part_id, "name": "frames %d-%d" % (first, end - 1), "frames": end - first})
    sound_id = uuid.uuid4().hex
    signatures.append(tasks.render_sound.signature((story, os.path.join(work, "sound.m4a"), options),
                                                   task_id=sound_id))
    parts.append({"id": sound_id, "name": "sound"})
    parts.append({"id": job_id, "name": "join"})
    _save(job_id, {"story": story, "out": out, "kind": "ranges", "frames": film["frames"], "parts": parts})
    chord(signatures)(tasks.join.signature((out, work), task_id=job_id))
    return job_id


def _save(job_id, job):
    _store().set(JOB_KEY % job_id, json.dumps(job), ex=app.conf.result_expires)


def status(job_id):
    """The job's state (PENDING, STARTED, PROGRESS, SUCCESS, FAILURE, RETRY), percent and parts."""
    saved = _store().get(JOB_KEY % job_id)
    if saved is None:
        raise KeyError("no job %s" % job_id)
    job = json.loads(saved)
    parts = []
    for part in job["parts"]:
        # Read straight from the result store: an AsyncResult would subscribe to the task's channel.
        meta = app.backend.get_task_meta(part["id"])
        state, info = meta["status"], meta.get("result")
        entry = {"name": part["name"], "state": state, "percent": 0.0}
        if state == "SUCCESS":
            entry["percent"] = 100.0
        elif state == "PROGRESS" and isinstance(info, dict):
            entry["percent"] = float(info.get("percent", 0.0))
        elif state == "FAILURE":
            entry["error"] = str(info)
        parts.append(entry)
    final = parts[-1]
    failed = [p for p in parts if p["state"] == "FAILURE"]
    if final["state"] == "SUCCESS":
        state = "SUCCESS"
    elif failed:
        state = "FAILURE"
    elif any(p["state"] not in ("PENDING",) for p in parts):
        state = "PROGRESS"
    else:
        state = "PENDING"
    percent = sum(p["percent"] for p in parts) / len(parts)
    report = {"job": job_id, "story": job["story"], "out": job["out"], "state": state,
              "percent": round(percent, 1), "parts": parts if len(parts) > 1 else []}
    if failed:
        report["error"] = failed[0]["error"]
    return report
