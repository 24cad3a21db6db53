"""A render farm for Tavo films: Celery workers with Redis as broker and result store.

Many stories render side by side, one per worker; a long story is split into frame
ranges rendered on several workers while one more renders its sound, and the pieces
are joined by stream copy. Every task runs the installed `tavo` program.
"""

__version__ = "1.1.2"
