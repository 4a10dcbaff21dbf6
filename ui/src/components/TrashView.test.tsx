import { fireEvent, render, screen } from '@testing-library/react';
import '../i18n';
import { TrashView } from './TrashView';
import { formatDateTime } from '../format';
import { batch } from '../testing/fixtures';

vi.mock('../shell', () => import('../test/fakeShell'));

it('shows each batch with its time, count and size, its photos, and puts it back', () => {
  const onRestore = vi.fn();
  const onEmpty = vi.fn();
  render(<TrashView batches={[batch('1712345678901', 2), batch('not-a-number', 1)]} onRestore={onRestore} onEmpty={onEmpty} onBack={vi.fn()} />);
  expect(screen.getByText('3 photos in the trash · 300 byte')).toBeInTheDocument();
  const labels = [...document.querySelectorAll('.group-label')].map((l) => l.textContent);
  expect(labels).toEqual([
    `${formatDateTime(1712345678901, 'en')} · 2 photos · 200 byte`,
    `${formatDateTime(0, 'en')} · 1 photo · 100 byte`,
  ]);
  const cell = screen.getByTitle('/photos/not-a-number-0.jpg');
  expect(cell).toHaveClass('cell');
  expect(cell.querySelector('.score')).toHaveTextContent('not-a-number-0.jpg');
  expect(cell.querySelector('img')).toHaveAttribute('src', 'asset://localhost/%2Ftrash%2Fnot-a-number%2F0.jpg?card');
  fireEvent.click(screen.getAllByRole('button', { name: 'Put back' })[1]);
  expect(onRestore).toHaveBeenCalledWith('not-a-number');
  fireEvent.click(screen.getByRole('button', { name: 'Empty the trash' }));
  expect(onEmpty).toHaveBeenCalled();
});

it('shows the empty trash, without an empty button, when no batch holds a photo', () => {
  const onBack = vi.fn();
  render(<TrashView batches={[batch('1', 0)]} onRestore={vi.fn()} onEmpty={vi.fn()} onBack={onBack} />);
  expect(screen.getAllByText('The trash is empty.')).toHaveLength(2);
  expect(screen.getByText('Photos you move here stay recoverable until you empty it.')).toBeInTheDocument();
  expect(screen.queryByRole('button', { name: 'Empty the trash' })).toBeNull();
  expect(document.querySelector('.group-card')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Back to results' }));
  expect(onBack).toHaveBeenCalled();
});
