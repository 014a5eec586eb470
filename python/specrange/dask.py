"""Many files as one lazy, Dask-backed xarray Dataset, read where Dask runs its tasks: on the
threads of this process, or on the workers of a dask.distributed cluster (a Client made before
read_many is used, as Dask always does).

    from dask.distributed import Client
    client = Client("tcp://scheduler:8786")       # or Client() for a cluster on this machine
    data = specrange.dask.read_many(sorted(glob.glob("run/*.txt")))
    data.intensity.mean("spectrum").compute()

Each task reads one batch of files (files_per_task) with specrange.read; a task lost with its
worker is run again by Dask, whose results it replaces, so that no file's spectra are lost or
counted twice.
"""

import os

import specrange


def _layouts(paths, options):
    """What the Dataset needs before any value is read: each file's titles and grid."""
    found = []
    for path in paths:
        spectra = specrange._read(path, *options, False)
        found.append((spectra.titles, spectra.wavelength, spectra.swl, spectra.inc, spectra.ewl,
                      spectra.x_units, spectra.flag))
    return found


def _values(paths, options):
    import numpy

    return numpy.concatenate([specrange._read(path, *options, True).values for path in paths])


def read_many(paths, *, format=None, block=None, spectra=None, allow_short=False,
              files_per_task=1):
    """The spectra of every file, one after another along `spectrum`, as to_xarray() lays out
    one file's: intensity (a Dask array, one chunk per task), title, and source (the file each
    spectrum came from). The files' titles and grids are read first (a spectrum file's without
    converting its values); every file must lie on the first one's grid, or FormatError names
    the first that does not."""
    import dask
    import dask.array
    import numpy
    import xarray

    paths = [os.fsdecode(os.fspath(path)) for path in paths]
    if not paths:
        raise ValueError("read_many needs at least one file")
    if files_per_task < 1:
        raise ValueError("files_per_task is at least 1")
    options = (format, block, spectra, allow_short)
    batches = [paths[i:i + files_per_task] for i in range(0, len(paths), files_per_task)]
    layouts = dask.compute(*[dask.delayed(_layouts, pure=True)(batch, options)
                             for batch in batches])
    files = [layout for batch in layouts for layout in batch]
    first = files[0]
    for path, layout in zip(paths, files):
        if not numpy.array_equal(layout[1], first[1]):
            raise specrange.FormatError(
                f"{path}: the spectra lie on another grid than those of {paths[0]} "
                f"({len(layout[1])} points from {_shown(layout[1])}, not {len(first[1])} from "
                f"{_shown(first[1])})")
    points = len(first[1])
    chunks = []
    for batch, layout in zip(batches, layouts):
        count = sum(len(titles) for titles, *_ in layout)
        task = dask.delayed(_values, pure=True)(batch, options)
        chunks.append(dask.array.from_delayed(task, shape=(count, points), dtype=numpy.float32))
    intensity = dask.array.concatenate(chunks, axis=0)
    titles = [title for layout in files for title in layout[0]]
    sources = [path for path, layout in zip(paths, files) for _ in layout[0]]
    one = specrange.Spectra(numpy.zeros((0, points), numpy.float32), first[1], [],
                            swl=first[2], inc=first[3], ewl=first[4], x_units=first[5],
                            flag=first[6], source=paths[0] if len(paths) == 1 else "")
    data = one.to_xarray()
    return xarray.Dataset(
        {"intensity": (("spectrum", "wavelength"), intensity, data["intensity"].attrs),
         "title": (("spectrum",), numpy.array(titles, dtype=object), data["title"].attrs),
         "source": (("spectrum",), numpy.array(sources, dtype=object),
                    {"long_name": "file the spectrum was read from"})},
        coords={"wavelength": data["wavelength"]}, attrs=data.attrs)


def _shown(wavelengths):
    return f"{float(wavelengths[0])!r}" if len(wavelengths) else "nowhere"
