"""The Celery application every worker and client of the farm shares."""

from celery import Celery

from . import config

app = Celery("tavo_farm", broker=config.broker_url(), backend=config.broker_url(), include=["tavo_farm.tasks"])
app.conf.update(
    # A task is acknowledged when it ends, and given back when its worker process dies,
    # so the job of a killed worker runs again on another one.
    task_acks_late=True,
    task_reject_on_worker_lost=True,
    # One render at a time per worker process, and no message held for later.
    worker_prefetch_multiplier=1,
    worker_concurrency=1,
    task_time_limit=config.time_limit_s(),
    broker_transport_options={"visibility_timeout": config.visibility_timeout_s()},
    result_backend_transport_options={"visibility_timeout": config.visibility_timeout_s()},
    task_track_started=True,
    result_expires=7 * 24 * 3600,
    task_serializer="json",
    result_serializer="json",
    accept_content=["json"],
    broker_connection_retry_on_startup=True,
)
