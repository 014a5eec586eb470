"""specrange.dask.read_many on a cluster of worker processes on this machine: the Dataset is
lazy, equals reading the files one by one, and a worker killed while it holds files' spectra
loses none of them nor counts any twice (Dask reads them again)."""

import os
import signal

import numpy
import pytest
from dask.distributed import Client, LocalCluster, wait

import specrange
import specrange.dask

FILES = 12


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("many")
    wavelength = numpy.float32(400 + 0.5 * numpy.arange(50))
    paths = []
    for k in range(FILES):
        values = numpy.float32(numpy.arange(100).reshape(2, 50) + 1000 * k) / 7
        paths.append(str(folder / f"file{k:02}.txt"))
        specrange.write(paths[-1], (values, wavelength, [f"{k} a", f"{k} b"]))
    return paths


def one_by_one(paths):
    read = [specrange.read(path) for path in paths]
    return numpy.concatenate([s.values for s in read]), [t for s in read for t in s.titles]


def test_read_many_is_the_files_one_after_another(files):
    data = specrange.dask.read_many(files, files_per_task=5)
    values, titles = one_by_one(files)
    assert data.intensity.chunks[0] == (10, 10, 4)  # one chunk per task
    numpy.testing.assert_array_equal(data.intensity.values, values)
    assert data.title.values.tolist() == titles
    assert data.source.values.tolist() == [p for p in files for _ in range(2)]
    numpy.testing.assert_array_equal(data.wavelength.values, specrange.read(files[0]).wavelength)


def test_a_file_on_another_grid_is_named(files, tmp_path):
    other = str(tmp_path / "other.txt")
    specrange.write(other, (numpy.float32([[1, 2]]), numpy.float32([1, 2]), ["x"]))
    with pytest.raises(specrange.FormatError, match="other.txt: the spectra lie on another grid"):
        specrange.dask.read_many([files[0], other])


def test_a_worker_killed_on_a_cluster_loses_no_spectra(files):
    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster, Client(cluster) as client:
        data = specrange.dask.read_many(files)
        held = client.persist(data.intensity.data)
        wait(held)
        # The worker that holds the most files' spectra is killed outright; the sum over them
        # is still to be computed.
        holders = {}
        for workers in client.who_has(held).values():
            for worker in workers:
                holders[worker] = holders.get(worker, 0) + 1
        victim = max(holders, key=holders.get)
        pid = client.run(os.getpid, workers=[victim])[victim]
        os.kill(pid, signal.SIGKILL)
        values, titles = one_by_one(files)
        numpy.testing.assert_array_equal(held.compute(), values)
        assert float(held.sum().compute()) == float(values.sum(dtype=numpy.float32))
        assert data.title.values.tolist() == titles
